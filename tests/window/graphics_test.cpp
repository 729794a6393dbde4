// Canvas drawing, text layout, fonts, bitmaps and image lists, checked pixel by pixel in bitmaps.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <filesystem>

#include "framework/data/stream.h"
#include "framework/window/bitmap.h"
#include "framework/window/image_list.h"
#include "framework/window/text_layout.h"
#include "window_support.h"

using namespace velmora;

namespace {

// Sets both the brush colour and the solid style, then fills from the origin to the bitmap's full
// size, so that each test starts on a known background; it returns the bitmap so calls can be
// chained.
TBitmap& Fill(TBitmap& b, TColor color) {
    b.Canvas().Brush().SetColor(color);
    b.Canvas().Brush().SetStyle(bsSolid);
    b.Canvas().FillRect(Rect(0, 0, b.Width(), b.Height()));
    return b;
}

// The leftmost column holding a pixel of colour c in row y, or -1.
int FirstX(const TBitmap& b, int y, TColor c) {
    // Scans the whole width from the left, so the first match is also the leftmost.
    for (int x = 0; x < b.Width(); ++x)
        if (b.Pixel(x, y) == c) return x;
    return -1;
}

}  // namespace

TEST(FontTest, ClassicSansResolvesToAFaceWithTheClassicMetrics) {
    TFont font;
    EXPECT_EQ(font.Name(), "MS Sans Serif");
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.Size(), 8);
    EXPECT_EQ(font.ResolvedFamily(), "DejaVu Sans Condensed");
    EXPECT_EQ(font.PixelSize(), 11);
    // Going from 8 to 10 points moves the height from -11 to -13; the height keeps the negative
    // sign while its size follows the pixel size.
    font.SetSize(10);
    EXPECT_EQ(font.Height(), -13);
    // This bitmap's canvas measures with its own default font, not with the resized one above.
    TBitmap b(10, 10);
    // The form's text height as designed, 13 pixels for the 8-point face, and the "0" of 6 pixels that widths in
    // characters assume (a 55-character column is 334 pixels and fits the main window's grid).
    EXPECT_EQ(b.Canvas().TextHeight("W"), 13);
    EXPECT_EQ(b.Canvas().TextWidth("0"), 6);
}

TEST(CanvasTest, LinesLeaveOutTheirEndPointAndRectanglesFillInside) {
    TBitmap b(20, 20);
    Fill(b, clWhite);
    TCanvas& c = b.Canvas();
    c.Pen().SetColor(clRed);
    c.MoveTo(2, 5);
    c.LineTo(10, 5);
    EXPECT_EQ(b.Pixel(2, 5), clRed);
    EXPECT_EQ(b.Pixel(9, 5), clRed);
    // The end point (10,5) stays white, yet PenPos moves onto it, so a following LineTo carries on
    // from there without a gap.
    EXPECT_EQ(b.Pixel(10, 5), clWhite);
    EXPECT_EQ(c.PenPos(), Point(10, 5));

    c.Pen().SetColor(clBlack);
    c.Brush().SetColor(clYellow);
    // The right and bottom are exclusive: the outline covers columns 2..7 and rows 8..13, so
    // (7,13) is border, (8,13) is untouched and (4,10) is brush fill.
    c.Rectangle(2, 8, 8, 14);
    EXPECT_EQ(b.Pixel(2, 8), clBlack);
    EXPECT_EQ(b.Pixel(7, 13), clBlack);
    EXPECT_EQ(b.Pixel(8, 13), clWhite);
    EXPECT_EQ(b.Pixel(4, 10), clYellow);

    // The clip ends at x = 5 exclusive, so a fill across the full width reaches only columns 0..4.
    c.SetClipRect(Rect(0, 0, 5, 20));
    c.Brush().SetColor(clBlue);
    c.FillRect(Rect(0, 16, 20, 20));
    EXPECT_EQ(b.Pixel(4, 17), clBlue);
    EXPECT_EQ(b.Pixel(5, 17), clWhite);
}

// The first draw leaves alternate pixels black along the border and the inside white; the second,
// identical draw undoes the first, so the dots invert what lies beneath them.
TEST(CanvasTest, FocusRectangleIsDottedAndDrawingItTwiceRestoresThePicture) {
    TBitmap b(12, 12);
    Fill(b, clWhite);
    b.Canvas().DrawFocusRect(Rect(1, 1, 11, 11));
    EXPECT_EQ(b.Pixel(1, 1), clBlack);
    EXPECT_EQ(b.Pixel(2, 1), clWhite);
    EXPECT_EQ(b.Pixel(3, 1), clBlack);
    EXPECT_EQ(b.Pixel(5, 5), clWhite);
    b.Canvas().DrawFocusRect(Rect(1, 1, 11, 11));
    // All 144 pixels are checked, and ASSERT stops at the first stray one so that the output stays
    // short.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(b.Pixel(x, y), clWhite) << x << "," << y;
}

TEST(CanvasTest, EdgesUseTheFixedPalette) {
    TBitmap b(10, 10);
    Fill(b, clBtnFace);
    TRect r = Rect(0, 0, 10, 10);
    // With BF_ADJUST, the two-pixel raised edge shrinks r by 2 on every side, (0,0,10,10) becoming
    // (2,2,8,8); the outer ring is light on the left and dark shadow on the right, the inner ring
    // highlight and shadow.
    DrawEdge(b.Canvas(), r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    EXPECT_EQ(r, Rect(2, 2, 8, 8));
    EXPECT_EQ(b.Pixel(0, 5), ColorToRGB(cl3DLight));
    EXPECT_EQ(b.Pixel(1, 5), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(b.Pixel(9, 5), ColorToRGB(cl3DDkShadow));
    EXPECT_EQ(b.Pixel(8, 5), ColorToRGB(clBtnShadow));
    // Pins the button face to the classic grey, so the edge colours above are checked against a
    // fixed palette.
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));

    TBitmap f(6, 6);
    Fill(f, clWhite);
    TRect fr = Rect(0, 0, 6, 6);
    // A width of 1 shrinks fr by one on each side; the bottom-left corner (0,5) is blue, so the
    // bottom edge's colour wins that corner.
    Frame3D(f.Canvas(), fr, clRed, clBlue, 1);
    EXPECT_EQ(fr, Rect(1, 1, 5, 5));
    EXPECT_EQ(f.Pixel(0, 0), clRed);
    EXPECT_EQ(f.Pixel(5, 5), clBlue);
    EXPECT_EQ(f.Pixel(0, 5), clBlue);
}

// Worked values: SRCAND 0x0F&0x3C = 0x0C, SRCPAINT 0x0F|0x3C = 0x3F, SRCINVERT 0x0F^0x3C = 0x33,
// SRCERASE 0x0F&~0x3C = 0x03, MERGEPAINT ~0x0F|0x3C = 0xFC, NOTSRCERASE ~(0x0F|0x3C) = 0xC0.
TEST(CanvasTest, CopyRectAppliesTheRasterOperation) {
    struct Case {
        TCopyMode mode;
        TColor expected;  // source 0x0F0F0F over destination 0x3C3C3C
    } cases[] = {
        {SRCCOPY, RGB(0x0F, 0x0F, 0x0F)},  {SRCAND, RGB(0x0C, 0x0C, 0x0C)},
        {SRCPAINT, RGB(0x3F, 0x3F, 0x3F)}, {SRCINVERT, RGB(0x33, 0x33, 0x33)},
        {NOTSRCCOPY, RGB(0xF0, 0xF0, 0xF0)}, {SRCERASE, RGB(0x03, 0x03, 0x03)},
        {MERGEPAINT, RGB(0xFC, 0xFC, 0xFC)}, {NOTSRCERASE, RGB(0xC0, 0xC0, 0xC0)},
    };
    TBitmap src(4, 4);
    Fill(src, RGB(0x0F, 0x0F, 0x0F));
    // Each mode draws on a fresh destination. Only the top-left 2x2 is copied, so (3,3) must keep
    // the destination colour.
    for (const Case& k : cases) {
        TBitmap dst(4, 4);
        Fill(dst, RGB(0x3C, 0x3C, 0x3C));
        dst.Canvas().SetCopyMode(k.mode);
        dst.Canvas().CopyRect(Rect(0, 0, 2, 2), src.Canvas(), Rect(0, 0, 2, 2));
        EXPECT_EQ(dst.Pixel(1, 1), k.expected) << std::hex << k.mode;
        EXPECT_EQ(dst.Pixel(3, 3), RGB(0x3C, 0x3C, 0x3C)) << std::hex << k.mode;
    }
}

TEST(CanvasTest, DrawTextAlignsMeasuresAndEllipsizes) {
    TBitmap b(120, 40);
    Fill(b, clWhite);
    TCanvas& c = b.Canvas();
    c.Font().SetColor(clBlack);
    c.Brush().SetStyle(bsClear);

    // Measuring: one line of the text's width and height; '&' is a prefix unless DT_NOPREFIX.
    TRect calc = Rect(0, 0, 100, 0);
    // DT_CALCRECT only measures: the result is one line's height, and the width excludes the '&'
    // because it is taken as the prefix.
    int h = c.DrawText("&Install", calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(h, 13);
    EXPECT_EQ(calc.Width(), c.TextWidth("Install"));
    TRect literal = Rect(0, 0, 100, 0);
    c.DrawText("&Install", literal, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(literal.Width(), c.TextWidth("&Install"));

    // Right alignment puts the ink against the right edge; centring between the edges.
    TRect right = Rect(0, 0, 120, 13);
    c.DrawText("II", right, DT_RIGHT | DT_SINGLELINE);
    int ink = -1;
    // Walks the columns from the right over the first 13 rows; the inner break and the ink < 0
    // test stop both loops at the first black pixel.
    for (int x = 119; x >= 0 && ink < 0; --x)
        for (int y = 0; y < 13; ++y)
            if (b.Pixel(x, y) == clBlack) { ink = x; break; }
    // Ink at x >= 112 of 120 leaves up to 7 pixels for the glyph's side bearing.
    EXPECT_GE(ink, 112);

    // Word break makes two lines; an ellipsis shortens what does not fit.
    TRect wrap = Rect(0, 0, c.TextWidth("First") + 2, 0);
    // The rectangle is only two pixels wider than "First", so "First Second" breaks into two lines
    // of 13 pixels each, 26 in all.
    EXPECT_EQ(c.DrawText("First Second", wrap, DT_CALCRECT | DT_WORDBREAK), 26);
    TRect one = Rect(0, 0, c.TextWidth("First") + 2, 0);
    c.DrawText("First Second", one, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(one.Width(), c.TextWidth("First") + 2);

    // Tabs expand to the next stop of eight average characters.
    TRect tabs = Rect(0, 0, 400, 0);
    c.DrawText("a\tb", tabs, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    // The tab widens the line by more than 10 pixels over a single blank.
    EXPECT_GT(tabs.Width(), c.TextWidth("a b") + 10);

    // The prefixed character is underlined.
    TBitmap u(60, 20);
    Fill(u, clWhite);
    u.Canvas().Font().SetColor(clBlack);
    TRect ur = Rect(0, 0, 60, 20);
    u.Canvas().DrawText("&W", ur, DT_SINGLELINE);
    TBitmap plain(60, 20);
    Fill(plain, clWhite);
    plain.Canvas().Font().SetColor(clBlack);
    TRect pr = Rect(0, 0, 60, 20);
    plain.Canvas().DrawText("W", pr, DT_SINGLELINE);
    // The lowest row that has ink in "&W" but none in "W" is the underline; it must lie below row
    // 8, under the letter's body.
    int underlineRow = 0;
    for (int y = 0; y < 20; ++y)
        if (FirstX(u, y, clBlack) >= 0 && FirstX(plain, y, clBlack) < 0) underlineRow = y;
    EXPECT_GT(underlineRow, 8);
}

TEST(BitmapTest, PngRoundTripAndBadPictures) {
    TempFolder dir;
    TBitmap b(5, 3);
    Fill(b, clWhite);
    b.SetPixel(4, 2, clRed);
    std::string path = dir.File("pic.png");
    b.SaveToFile(path);
    TBitmap back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Width(), 5);
    EXPECT_EQ(back.Height(), 3);
    EXPECT_EQ(back.Pixel(4, 2), clRed);
    EXPECT_EQ(back.Pixel(0, 0), clWhite);

    TMemoryStream stream;
    b.SaveToStream(stream);
    // Saving leaves the position at the end of the data, so the stream is rewound before it is
    // read back.
    stream.SetPosition(0);
    TBitmap fromStream;
    fromStream.LoadFromStream(stream);
    EXPECT_EQ(fromStream.Pixel(4, 2), clRed);

    TMemoryStream junk;
    junk.WriteBuffer("not a picture", 13);
    junk.SetPosition(0);
    TBitmap bad;
    // Unreadable bytes and a missing file both throw EInvalidGraphic, and bad stays empty after
    // both failures.
    EXPECT_THROW(bad.LoadFromStream(junk), EInvalidGraphic);
    EXPECT_THROW(bad.LoadFromFile(dir.File("missing.bmp")), EInvalidGraphic);
    EXPECT_TRUE(bad.Empty());
}

TEST(ImageListTest, MaskedImagesLeaveTheBackgroundAndDisabledOnesAreGrey) {
    // Two 4x4 images side by side: black squares on a fuchsia background with a white dot.
    TBitmap strip(8, 4);
    Fill(strip, clFuchsia);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x) {
            strip.SetPixel(x, y, clBlack);
            strip.SetPixel(4 + x, y, clBlack);
        }
    TImageList list(nullptr);
    list.SetWidth(4);
    list.SetHeight(4);
    // The list's 4x4 size splits the 8x4 strip into two images, so Count becomes 2 while the call
    // returns 0, the first image's index; fuchsia pixels become transparent.
    EXPECT_EQ(list.AddMasked(strip, clFuchsia), 0);
    EXPECT_EQ(list.Count(), 2);

    TBitmap target(10, 10);
    Fill(target, clYellow);
    // Image 1's fuchsia corner (0,0) leaves the yellow at (2,2), and its black (1,1) lands at
    // (3,3).
    list.Draw(target.Canvas(), 2, 2, 1, true);
    EXPECT_EQ(target.Pixel(2, 2), clYellow);  // transparent corner
    EXPECT_EQ(target.Pixel(3, 3), clBlack);

    TBitmap greyed(10, 10);
    Fill(greyed, clYellow);
    // A disabled draw paints the opaque pixels in the button shadow colour, while transparent ones
    // still show the target.
    list.Draw(greyed.Canvas(), 2, 2, 0, false);
    EXPECT_EQ(greyed.Pixel(3, 3), ColorToRGB(clBtnShadow));
    EXPECT_EQ(greyed.Pixel(2, 2), clYellow);

    // A mask bitmap: white is transparent.
    TBitmap mask(4, 4);
    Fill(mask, clBlack);
    mask.SetPixel(0, 0, clWhite);
    TBitmap solid(4, 4);
    Fill(solid, clRed);
    // In the separate mask, the white pixel (0,0) is transparent and the black ones are opaque.
    int index = list.Add(solid, &mask);
    TBitmap t2(4, 4);
    Fill(t2, clBlue);
    list.Draw(t2.Canvas(), 0, 0, index);
    EXPECT_EQ(t2.Pixel(0, 0), clBlue);
    EXPECT_EQ(t2.Pixel(1, 1), clRed);
    // An index past Count is expected to draw nothing and not throw; the test only needs the call
    // to return.
    list.Draw(t2.Canvas(), 0, 0, 99);  // out of range: nothing
}

TEST(CanvasTest, AtAFractionalScaleLinesStayOneDevicePixelAndPicturesScaleSmoothly) {
    TBitmap lines;
    DrawAtScale(1.5, 40, 40, [](TCanvas& c) {
        c.Brush().SetColor(clBlack);
        // Thirteen lines fall at logical 1, 4, ..., 37. At 1.5 these map to device 1.5, 6, 10.5
        // and so on, half of them on half-pixel boundaries.
        for (int y = 1; y < 40; y += 3) c.FillRect(Rect(0, y, 40, y + 1));   // grid lines across
        for (int x = 1; x < 40; x += 3) c.FillRect(Rect(x, 30, x + 1, 40));  // and down
    }, lines);
    // Every line, wherever it falls on the device pixels, is one device pixel thick.
    auto runs = [&](bool down) {
        std::vector<int> found;
        int run = 0;
        for (int i = 0; i < 60; ++i) {
            bool ink = down ? lines.Pixel(20, i) == clBlack : lines.Pixel(i, 55) == clBlack;
            if (ink) ++run;
            else if (run) { found.push_back(run); run = 0; }
        }
        return found;
    };
    for (bool down : {true, false}) {
        std::vector<int> found = runs(down);
        // At least 8 of the 13 crossed lines must be found, each exactly one pixel thick.
        EXPECT_GE(found.size(), 8u);
        for (int r : found) EXPECT_EQ(r, 1) << (down ? "a line across" : "a line down");
    }

    // A small checked picture at 1.5: smooth scaling blends, where doubling every other pixel keeps two colours.
    TBitmap checker(6, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) checker.SetPixel(x, y, (x + y) % 2 ? clBlack : clWhite);
    TBitmap scaled;
    DrawAtScale(1.5, 6, 6, [&](TCanvas& c) { c.Draw(0, 0, checker); }, scaled);
    std::set<TColor> colours;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) colours.insert(scaled.Pixel(x, y));
    // The 6x6 picture covers 9x9 device pixels. Repeating pixels would leave only black and white,
    // so a third colour shows that the scaling blends.
    EXPECT_GT(colours.size(), 2u);
}

TEST(TextLayoutTest, PrefixesParagraphsWrappingAndEllipsisByTheFlags) {
    // One pixel per character, so that widths read as lengths.
    const TMeasureText measure = [](const std::string& line) { return static_cast<int>(line.size()); };
    using L = std::vector<TTextLine>;
    // Each case gives the expected line texts and underline indexes, with -1 meaning no underline.
    // In "Fish && &Chips", "&&" gives one '&' and "&C" marks C at index 7 of "Fish & Chips"; in
    // "ab&cdefgh", width 6 gives "abc..." with c at 2. Cases that give only the text compare
    // against TTextLine's default underline.
    struct Case {
        std::string text;
        int width;
        unsigned flags;
        L lines;
    } cases[] = {
        {"&Install", 20, DT_SINGLELINE, L{{"Install", 0}}},
        {"&Install", 20, DT_SINGLELINE | DT_NOPREFIX, L{{"&Install", -1}}},
        {"Fish && &Chips", 20, DT_SINGLELINE, L{{"Fish & Chips", 7}}},
        {"a&", 20, DT_SINGLELINE, L{{"a", -1}}},                        // a lone trailing "&" is dropped
        {"one\r\ntwo\nthree\rfour", 20, 0, L{{"one"}, {"two"}, {"three"}, {"four"}}},
        {"one\r\ntwo", 20, DT_SINGLELINE, L{{"onetwo"}}},
        {"First Second Third", 12, DT_WORDBREAK, L{{"First Second"}, {"Third"}}},
        {"First Second", 5, DT_WORDBREAK, L{{"First"}, {"Second"}}},    // a word wider than the line stays whole
        {"First Second", 5, DT_WORDBREAK | DT_SINGLELINE, L{{"First Second"}}},
        {"ab &cd ef", 5, DT_WORDBREAK, L{{"ab cd", 3}, {"ef"}}},        // the underline follows its line
        {"ab cd &ef", 5, DT_WORDBREAK, L{{"ab cd"}, {"ef", 0}}},
        {"A long title", 8, DT_SINGLELINE | DT_END_ELLIPSIS, L{{"A lon..."}}},
        {"Short", 8, DT_SINGLELINE | DT_END_ELLIPSIS, L{{"Short"}}},
        {"ab&cdefgh", 6, DT_SINGLELINE | DT_END_ELLIPSIS, L{{"abc...", 2}}},
        {"abcd&efgh", 6, DT_SINGLELINE | DT_END_ELLIPSIS, L{{"abc...", -1}}},  // the underlined letter was cut
        {"a\tb", 20, DT_SINGLELINE, L{{"a b"}}},                       // without DT_EXPANDTABS a tab is a blank
        {"a\tb", 20, DT_SINGLELINE | DT_EXPANDTABS, L{{"a\tb"}}},
        {"", 20, 0, L{{""}}},
    };
    for (const Case& c : cases) {
        const L got = LayOutText(c.text, c.width, c.flags, measure);
        // ASSERT stops on a size mismatch before the loop could index past the shorter vector.
        ASSERT_EQ(got.size(), c.lines.size()) << "text: " << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.lines[i].text) << "text: " << c.text << ", line " << i;
            EXPECT_EQ(got[i].underline, c.lines[i].underline) << "text: " << c.text << ", line " << i;
        }
    }
}
