// Colours: TColor holds either an RGB value (0x00BBGGRR) or a system colour (high byte 0xFF, low byte the
// colour's number). System colours resolve through the current system palette: the desktop's, taken when the
// application starts, or one a program or test pins (the classic grey scheme keeps pictures the same on every
// machine).
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

using TColor = int32_t;

constexpr TColor RGB(int r, int g, int b) { return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)); }
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

constexpr TColor SystemColor(int index) { return TColor(0xFF000000u | unsigned(index)); }

constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clMaroon = RGB(128, 0, 0);
constexpr TColor clGreen = RGB(0, 128, 0);
constexpr TColor clOlive = RGB(128, 128, 0);
constexpr TColor clNavy = RGB(0, 0, 128);
constexpr TColor clPurple = RGB(128, 0, 128);
constexpr TColor clTeal = RGB(0, 128, 128);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clFuchsia = RGB(255, 0, 255);
constexpr TColor clAqua = RGB(0, 255, 255);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clMoneyGreen = RGB(192, 220, 192);
constexpr TColor clSkyBlue = RGB(166, 202, 240);
constexpr TColor clCream = RGB(255, 251, 240);
constexpr TColor clMedGray = RGB(160, 160, 164);
constexpr TColor clNone = TColor(0x1FFFFFFF);
constexpr TColor clDefault = TColor(0x20000000);

// The RGB values of the system colours, by number (clScrollBar 0 to clInfoBk 24).
class TSystemPalette {
public:
    static constexpr int kCount = 25;
    // The classic grey scheme.
    static TSystemPalette Classic();
    // REQUIRES: 0 <= index < kCount.
    TColor Color(int index) const { return colors_[index]; }
    void SetColor(int index, TColor rgb) { colors_[index] = rgb; }
    bool operator==(const TSystemPalette&) const = default;

private:
    TColor colors_[kCount] = {};
};

// The palette system colours resolve through now (the classic one until an application sets another).
const TSystemPalette& SystemPalette();
// Makes palette the current one (TApplication::UsePalette also hands it to the window system's own widgets).
void SetSystemPalette(const TSystemPalette& palette);

// The RGB value (0x00BBGGRR) of a colour; system colours come from the current system palette. clNone and clDefault give
// black.
TColor ColorToRGB(TColor color);
// The name of a named or system colour ("clBtnFace"), or false.
bool ColorToIdent(TColor color, std::string* name);
// The colour of a name ("clYellow", case ignored), or false.
bool IdentToColor(const std::string& name, TColor* color);

}  // namespace velmora
