/*
 * Maps colour values to RGB and converts colours to and from their names. A system colour is
 * resolved by looking up its number in one palette object. That palette is built from the classic
 * table on first use and replaced wholesale by SetSystemPalette, so every later ColorToRGB call
 * reads the replacement. Named colours are found by a linear scan of one table, in both
 * directions.
 */
#include "framework/window/colors.h"

#include "framework/data/strings.h"

namespace velmora {

namespace {

// The classic grey scheme, by system colour number.
constexpr TColor kPalette[] = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
};

struct NamedColor {
    TColor color;
    const char* name;
};

// Order matters for ColorToIdent. clLtGray equals clSilver and clDkGray equals clGray, so RGB(192,
// 192, 192) gives "clSilver" and RGB(128, 128, 128) gives "clGray". IdentToColor still accepts all
// four names.
constexpr NamedColor kNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"}, {clMedGray, "clMedGray"},
    {clNone, "clNone"}, {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"}, {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"}, {clMenu, "clMenu"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"}, {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"}, {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"}, {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"}, {clInfoBk, "clInfoBk"},
    {clLtGray, "clLtGray"}, {clDkGray, "clDkGray"},
};

// A function-local static, so the palette is built from Classic on the first call, whatever order
// other statics start in. SystemPalette and SetSystemPalette both return or assign this one
// object.
TSystemPalette& CurrentPalette() {
    static TSystemPalette palette = TSystemPalette::Classic();
    return palette;
}

}  // namespace

TSystemPalette TSystemPalette::Classic() {
    TSystemPalette p;
    // kPalette has five rows of five entries, exactly kCount, so every system colour number gets a
    // value.
    for (int i = 0; i < kCount; ++i) p.colors_[i] = kPalette[i];
    return p;
}

const TSystemPalette& SystemPalette() { return CurrentPalette(); }

void SetSystemPalette(const TSystemPalette& palette) { CurrentPalette() = palette; }

TColor ColorToRGB(TColor color) {
    uint32_t c = static_cast<uint32_t>(color);
    // A high byte of 0xFF marks a system colour. clBtnFace is 0xFF00000F, which gives index 15 and
    // the palette's entry 15. A number of kCount or above gives black.
    if ((c & 0xFF000000u) == 0xFF000000u) {
        uint32_t index = c & 0xFF;
        if (index < static_cast<uint32_t>(TSystemPalette::kCount)) return SystemPalette().Color(static_cast<int>(index));
        return clBlack;
    }
    if (color == clNone || color == clDefault) return clBlack;
    // Any other value keeps its low three bytes and drops whatever the high byte held; 0x010000FF
    // becomes 0x000000FF.
    return TColor(c & 0x00FFFFFFu);
}

bool ColorToIdent(TColor color, std::string* name) {
    for (const NamedColor& n : kNames) {
        if (n.color == color) {
            *name = n.name;
            return true;
        }
    }
    return false;
}

bool IdentToColor(const std::string& name, TColor* color) {
    for (const NamedColor& n : kNames) {
        if (SameText(name, n.name)) {
            *color = n.color;
            return true;
        }
    }
    return false;
}

}  // namespace velmora
