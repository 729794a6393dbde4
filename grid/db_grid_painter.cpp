// Painting the data grid: titles, the record indicator, data cells, the footer and the dragged title.
#include "grid/db_grid_painter.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "grid/active_record_restore.h"

namespace velmora {

namespace {

// The indicator glyphs, 6 x 11, black ('#') on white: the current record, a record being edited, a record
// being inserted.
constexpr int kGlyphW = 6, kGlyphH = 11;
using Glyph = std::array<const char*, kGlyphH>;
// Each row string must hold kGlyphW characters, because MakeGlyph reads glyph[y][x] for x from 0
// to 5. Any character other than '#' paints white.
constexpr Glyph kArrow{"......", "#.....", "##....", "###...", "####..", "#####.",
                       "####..", "###...", "##....", "#.....", "......"};
constexpr Glyph kEdit{"##.##.", "..#...", "..#...", "..#...", "..#...", "..#...",
                      "..#...", "..#...", "..#...", "..#...", "##.##."};
constexpr Glyph kInsert{"......", "......", "..#...", "#.#.#.", ".###..", "#####.",
                        ".###..", "#.#.#.", "..#...", "......", "......"};

// The glyph black on white.
void MakeGlyph(TBitmap& bitmap, const Glyph& glyph) {
    // The bitmap is sized before any pixel is set.
    bitmap.SetSize(kGlyphW, kGlyphH);
    for (int y = 0; y < kGlyphH; ++y)
        for (int x = 0; x < kGlyphW; ++x) bitmap.Canvas().SetPixel(x, y, glyph[y][x] == '#' ? clBlack : clWhite);
}

// One set of glyphs for all grids: made with the first grid, freed with the last.
struct SharedGlyphs {
    TBitmap arrow, edit, insert;
    // The three bitmaps are built once, when AcquireGlyphs creates the shared object.
    SharedGlyphs() {
        MakeGlyph(arrow, kArrow);
        MakeGlyph(edit, kEdit);
        MakeGlyph(insert, kInsert);
    }
};
// Counts the grids that hold a share. gGlyphs exists while the count is above zero, through
// AcquireGlyphs and ReleaseGlyphs.
int gGlyphUsers = 0;
std::unique_ptr<SharedGlyphs> gGlyphs;

// Any alignment other than right or centre gives DT_LEFT.
unsigned AlignFlags(TAlignment a) {
    return a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT;
}

}  // namespace

// --- placement ---

TpkIndicatorGlyph TpkDBGridPainter::GlyphFor(TDataSetState state) {
    // Every state other than dsEdit and dsInsert, including browsing, gives the arrow.
    return state == dsEdit     ? TpkIndicatorGlyph::Edit
           : state == dsInsert ? TpkIndicatorGlyph::Insert
                               : TpkIndicatorGlyph::Arrow;
}

// Dereferences gGlyphs, so it may be called only between the first AcquireGlyphs and the last
// ReleaseGlyphs.
const TBitmap& TpkDBGridPainter::GlyphBitmap(TpkIndicatorGlyph glyph) {
    return glyph == TpkIndicatorGlyph::Edit     ? gGlyphs->edit
           : glyph == TpkIndicatorGlyph::Insert ? gGlyphs->insert
                                                : gGlyphs->arrow;
}

TRect TpkDBGridPainter::GlyphRect(const TRect& cell) {
    // Example: a cell with Left 0, width 12, Top 10 and Bottom 30 gives x = (12 - 6) / 2 + 1 = 4
    // and y = (40 - 11) / 2 = 14 by integer division.
    return Bounds(cell.Left + (cell.Width() - kGlyphW) / 2 + 1, (cell.Top + cell.Bottom - kGlyphH) / 2, kGlyphW,
                  kGlyphH);
}

TRect TpkDBGridPainter::TitleTextRect(const TRect& cell, bool pressed) {
    TRect r = cell;
    // The extra pixel under a pressed button matches the one-pixel shift that DrawTitleCell
    // applies to a pressed title's image.
    r.Left += pressed ? 4 : 3;
    r.Right -= 2;
    return r;
}

int TpkDBGridPainter::TitleLineCount(const std::string& title, int titleLines) {
    // Example: "Name~Code" with titleLines 2 or 0 gives 2 lines. With titleLines 1 it gives 1
    // line, whatever tildes the title holds.
    return titleLines != 1 ? static_cast<int>(std::count(title.begin(), title.end(), '~')) + 1 : 1;
}

void TpkDBGridPainter::CentreTitleText(TRect& textRect, const TRect& cell, int lines, int lineH, bool pressed) {
    // Adds to the existing top. Example: cell height 40, lineH 13 and 2 lines give 20 - 26 / 2 = 7
    // pixels down.
    textRect.Top += cell.Height() / 2 - lineH * lines / 2;
    OffsetRect(textRect, 0, pressed ? 1 : 0);
}

TRect TpkDBGridPainter::DataTextRect(const TRect& cell, TAlignment alignment, bool rowLines) {
    TRect r = cell;
    // Centred text gets no horizontal inset.
    if (alignment == taLeftJustify) r.Left += 3;
    if (alignment == taRightJustify) r.Right -= 2;
    r.Top += rowLines ? 2 : 1;
    return r;
}

unsigned TpkDBGridPainter::DataTextFlags(TAlignment alignment, int lineH, int cellH, TpkDBGridOptions options) {
    unsigned flags = DT_NOPREFIX | DT_EXPANDTABS | AlignFlags(alignment);
    // Example: with lineH 13, a cell 18 high counts as one line (13 + 5 >= 18), while a cell 19
    // high allows wrapping.
    const bool oneLine = lineH + 2 + 3 >= cellH;
    if (options.Contains(dgWordWrap) && !oneLine) flags |= DT_WORDBREAK;
    // On a multi-line cell with word wrap on, the wrap wins and no ellipsis is added. Otherwise
    // dgTrailingEllipsis adds the ellipsis.
    if (options.Contains(dgTrailingEllipsis) && (oneLine || !options.Contains(dgWordWrap))) flags |= DT_END_ELLIPSIS;
    if (oneLine) flags |= DT_SINGLELINE;
    return flags;
}

void TpkDBGridPainter::AcquireGlyphs() {
    // The post-increment creates the glyphs only when the count goes from 0 to 1.
    if (gGlyphUsers++ == 0) gGlyphs = std::make_unique<SharedGlyphs>();
}

void TpkDBGridPainter::ReleaseGlyphs() {
    // The pre-decrement frees the glyphs when the last share is released.
    if (--gGlyphUsers == 0) gGlyphs.reset();
}

// --- cells ---

void TpkDBGridPainter::DrawCell(int col, int row, const TRect& cell, TGridDrawState state) {
    TpkCustomDBGrid& g = grid_;
    TCanvas& c = g.Canvas();
    TRect rect = cell;
    // Caps the right edge at twice the grid's width.
    rect.Right = std::min(rect.Right, 2 * g.Width());
    const bool fixed = state.Contains(gdFixed);
    // The fixed-cell font and brush are set before DrawControlCell, so control cells start from
    // them too.
    c.Font().Assign(fixed ? g.titleFont_ : g.Font());
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(fixed ? g.titleColor_ : g.Color());
    // When this returns true the cell is fully painted and gets no edge from DrawCellEdge.
    if (g.DrawControlCell(col, row, rect, state)) return;  // check boxes, pictures, images
    const int dataCol = col - g.indicatorOffset_;
    const int dataRow = row - g.titleOffset_;
    // A negative dataRow is the title row. With the link inactive, titles extend to every
    // non-indicator grid column. Example: ColumnCount 0, ColCount 5 and indicatorOffset_ 1 give
    // title cells for dataCol 0 to 3.
    if (dataRow < 0) {
        if (dataCol >= 0 &&
            dataCol < std::max(g.ColumnCount(), g.link_.Active() ? 0 : g.ColCount() - g.indicatorOffset_))
            DrawTitleCell(c, dataCol, rect);
        else
            c.FillRect(rect);
    } else if (!g.link_.Active()) {
        // Without an active link, data cells are only filled with the brush.
        c.FillRect(rect);
    } else if (dataCol < 0) {
        // A negative dataCol lies in the indicator column.
        DrawIndicatorCell(dataRow, rect);
    } else {
        DrawDataCell(dataCol, dataRow, rect, state);
    }
    // Every path that does not return through DrawControlCell reaches the edge.
    DrawCellEdge(rect, fixed);
}

void TpkDBGridPainter::DrawCellEdge(const TRect& rect, bool fixed) {
    // The base edges fixed cells when Ctl3D is on; the grid edges the rest it paints.
    if (!grid_.DefaultDrawing() || (fixed && grid_.Ctl3D()) || (!fixed && !grid_.Ctl3D())) return;
    TRect e = rect;
    // Drawn on a copy so that rect itself is not changed.
    DrawEdge(grid_.Canvas(), e, BDR_RAISEDINNER, fixed ? BF_RECT : BF_BOTTOMRIGHT);
}

void TpkDBGridPainter::DrawTitleCell(TCanvas& c, int dataCol, TRect rect) {
    TpkCustomDBGrid& g = grid_;
    TField* f = g.ColumnField(dataCol);
    std::string title = g.ColumnTitle(dataCol);
    TAlignment alignment = g.titleAlignment_;
    // The handler may change the font, brush and alignment before the fill. It gets an empty name
    // when the column has no field.
    if (g.OnCalcTitleAttributes)
        g.OnCalcTitleAttributes(g, f ? f->FieldName() : std::string(), c.Font(), c.Brush(), alignment);
    c.FillRect(rect);
    // pressedTitleCol_ holds a grid column, hence the indicatorOffset_ added to dataCol.
    const bool pressed = g.titleButtons_ && g.pressedTitleCol_ == dataCol + g.indicatorOffset_;
    const int shift = pressed ? 1 : 0;  // a pressed button moves its contents right and down
    TRect textRect = TitleTextRect(rect, pressed);
    bool showText = true;
    TpkTitleImageAttributes image;
    if (g.OnCalcTitleImage) g.OnCalcTitleImage(g, f, image);
    TImageList* images = g.titleImageList_;
    // An image is drawn only for an index inside the list.
    if (image.ImageIndex >= 0 && images && image.ImageIndex < images->Count()) {
        const int iw = images->Width(), ih = images->Height();
        const int y = (rect.Top + rect.Bottom - ih) / 2 + shift;
        int x;
        // Placement 0 is left, 2 is centre and hides the text, and any other value is right.
        // Example: Left 100, Margin 2 and width 16 give x = 102, and the text starts at 120.
        if (image.ImagePlacement == 0) {
            x = rect.Left + image.Margin;
            textRect.Left = x + iw + 2;
        } else if (image.ImagePlacement == 2) {
            x = rect.Left + (rect.Width() - iw) / 2;
            showText = false;
        } else {
            x = rect.Right - image.Margin - iw;
            textRect.Right = x - 2;
        }
        // The clip keeps the image inside this cell.
        c.SetClipRect(rect);
        images->Draw(c, x + shift, y, image.ImageIndex);
        c.ResetClipRect();
    }
    bool defaultDrawing = true;
    // A handler that clears defaultDrawing suppresses only the text. The image and the button edge
    // are still drawn.
    if (g.OnDrawTitleCell) g.OnDrawTitleCell(g, c, f, rect, defaultDrawing);
    if (defaultDrawing && showText) {
        std::string text = title;
        // Tildes become line breaks for DrawText. The line count still reads the original title.
        std::replace(text.begin(), text.end(), '~', '\n');
        // The line height is the height of "W" in the font left by OnCalcTitleAttributes.
        CentreTitleText(textRect, rect, TitleLineCount(title, g.titleLines_), c.TextHeight("W"), pressed);
        unsigned flags = DT_EXPANDTABS | DT_END_ELLIPSIS | AlignFlags(alignment);
        if (g.useTFields_) flags |= DT_NOPREFIX;  // field labels show "&" as it is
        // The clear brush draws the text over the filled background without a box. The brush is
        // set back to solid afterwards.
        c.Brush().SetStyle(bsClear);
        c.SetClipRect(rect);
        c.DrawText(text, textRect, flags);
        c.ResetClipRect();
        c.Brush().SetStyle(bsSolid);
    }
    // The button edge comes last, over the image and the text.
    if (g.titleButtons_) {
        TRect e = rect;
        DrawEdge(c, e, pressed ? BDR_SUNKENINNER : BDR_RAISEDINNER, BF_RECT);
    }
}

void TpkDBGridPainter::DrawIndicatorCell(int dataRow, const TRect& rect) {
    TpkCustomDBGrid& g = grid_;
    TCanvas& c = g.Canvas();
    c.FillRect(rect);
    // The glyph appears only in the active record's row, and only if that row holds a record.
    if (dataRow != g.link_.ActiveRecord() || dataRow >= g.link_.RecordCount()) return;
    // Records the grid row that shows the glyph.
    g.indicatorRow_ = dataRow + g.titleOffset_;
    TDataSet* ds = g.DataSet();
    // With no data set, the arrow is shown.
    const TBitmap& glyph = GlyphBitmap(ds ? GlyphFor(ds->State()) : TpkIndicatorGlyph::Arrow);
    const TRect at = GlyphRect(rect);
    // The yellow copy turns black pixels yellow and the rest the current brush colour, so SRCCOPY
    // gives the same look on this cell's background.
    if (g.indicatorColor_ == icYellow) {
        // A copy with white as the cell's brush and black as yellow.
        TBitmap yellow(kGlyphW, kGlyphH);
        for (int py = 0; py < kGlyphH; ++py)
            for (int px = 0; px < kGlyphW; ++px)
                yellow.SetPixel(px, py, glyph.Pixel(px, py) == clBlack ? clYellow : c.Brush().Color());
        c.CopyBitmap(at, yellow, Rect(0, 0, kGlyphW, kGlyphH), SRCCOPY);
    } else {
        // White leaves the background: the glyph is ANDed onto it.
        c.CopyBitmap(at, glyph, Rect(0, 0, kGlyphW, kGlyphH), SRCAND);
    }
}

void TpkDBGridPainter::DrawDataCell(int dataCol, int dataRow, const TRect& rect, TGridDrawState state) {
    TpkCustomDBGrid& g = grid_;
    TCanvas& c = g.Canvas();
    // A row past the buffered records is only filled.
    if (dataRow >= g.link_.RecordCount()) {  // the empty row of an empty table
        c.FillRect(rect);
        return;
    }
    // Keeps dataRow's slot current until the function returns, so GridCellText, the events and
    // OnDrawDataCell all read this row's record.
    TpkActiveRecordRestore restore(g.link_, dataRow);
    TField* f = g.ColumnField(dataCol);
    std::string text = f ? g.GridCellText(*f) : std::string();
    // Highlight colours are set first, so OnCalcCellColors sees the highlight flag and can
    // override them.
    bool highlight = g.CellHighlighted(state);
    if (highlight) {
        c.Brush().SetColor(clHighlight);
        c.Font().SetColor(clHighlightText);
    }
    if (g.OnCalcCellColors) g.OnCalcCellColors(g, f, state, highlight, c.Font(), c.Brush());
    c.FillRect(rect);
    const TAlignment alignment = f ? f->Alignment() : taLeftJustify;
    TRect r = DataTextRect(rect, alignment, g.options_.Contains(dgRowLines));
    // Flags are computed after the event, from the "W" height of whatever font it left.
    const unsigned flags = DataTextFlags(alignment, c.TextHeight("W"), rect.Height(), g.options_);
    c.Brush().SetStyle(bsClear);
    c.SetClipRect(rect);
    c.DrawText(text, r, flags);
    c.ResetClipRect();
    c.Brush().SetStyle(bsSolid);
    // Runs after the default text, while the row's record is still current.
    if (g.OnDrawDataCell) g.OnDrawDataCell(g, rect, f, state);
}

// --- the footer and what is drawn over the cells ---

void TpkDBGridPainter::PaintOver() {
    TpkCustomDBGrid& g = grid_;
    // The footer is painted first, so a dragged title is drawn over it.
    if (g.options_.Contains(dgShowFooter)) DrawFooter();
    if (g.drag_.Started() && g.drag_.Image()) {
        // The dragged title follows the pointer, DragVertOffset pixels from the top.
        g.Canvas().Draw(g.drag_.ImageLeft(), g.dragVertOffset_, *g.drag_.Image());
    }
}

void TpkDBGridPainter::DrawFooter() {
    TpkCustomDBGrid& g = grid_;
    TCanvas& c = g.Canvas();
    // The footer occupies the client area below the row area. Nothing is painted when the rows
    // reach the bottom.
    const int top = g.RowAreaHeight(), bottom = g.ClientHeight(), cw = g.ClientWidth();
    if (top >= bottom) return;
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(g.Color());
    // The whole strip first takes the grid colour. The columns' part is then painted over it.
    c.FillRect(Rect(0, top, cw, bottom));
    // The columns' part: FooterColor, a black top line and a white line inside it.
    int right = 0;
    std::vector<std::pair<int, TRect>> cells;  // data column, cell rectangle
    for (int col = 0; col < g.ColCount(); ++col) {
        // Scrolled-out non-fixed columns are skipped. Fixed columns always count.
        if (col >= g.FixedCols() && col < g.LeftCol()) continue;
        // Row 0 when fixed rows exist, else the top row. The cell is used only for its horizontal
        // extent.
        const TRect r = g.CellRect(col, g.FixedRows() > 0 ? 0 : g.TopRow());
        if (r.IsEmpty()) continue;
        // right becomes the furthest visible right edge plus the grid line width, then is capped
        // at the client width.
        right = std::max(right, r.Right + g.GridLineWidth());
        // The indicator column widens the strip but gets no footer cell.
        if (col >= g.indicatorOffset_)
            cells.emplace_back(col - g.indicatorOffset_, Rect(r.Left, top, r.Right, bottom));
    }
    right = std::min(right, cw);
    c.Brush().SetColor(g.footerColor_);
    c.FillRect(Rect(0, top, right, bottom));
    c.Brush().SetColor(clBlack);
    c.FillRect(Rect(0, top, right, top + 1));
    c.Brush().SetColor(clWhite);
    c.FillRect(Rect(0, top + 1, right, top + 2));
    const bool threeD = g.options_.Contains(dgFooter3DCells);
    for (auto& [dataCol, strip] : cells) {
        TRect cell = strip;
        // Example: a strip from 200 to 224 gives a cell from 204 to 222, which is 18 high.
        cell.Top += 2 + 2;  // below the two lines, inset 2
        cell.Bottom -= 2;
        // Skipped when the strip is too short for a cell.
        if (cell.Bottom <= cell.Top) continue;
        c.Brush().SetColor(g.footerCellColor_);
        c.FillRect(cell);
        TRect edge = cell;
        DrawEdge(c, edge, BDR_SUNKENOUTER, BF_RECT);
        if (threeD) {
            TRect outer = cell;
            // The 3D option adds a second sunken edge one pixel outside the first.
            InflateRect(outer, 1, 1);
            DrawEdge(c, outer, BDR_SUNKENINNER, BF_RECT);
        }
        TField* f = g.ColumnField(dataCol);
        // Grid columns beyond Columns get an empty text.
        const std::string text = dataCol < g.ColumnCount() ? g.Columns(dataCol).FooterText() : std::string();
        bool defaultDrawing = true;
        if (g.OnDrawFooterCell) g.OnDrawFooterCell(g, c, cell, f, text, defaultDrawing);
        // With an empty text or a cleared flag, the text is skipped. The cell and its edges are
        // already drawn.
        if (!defaultDrawing || text.empty()) continue;
        // The font is reset for each cell, since the handler may have changed it.
        c.Font().Assign(g.Font());
        TRect r = cell;
        r.Left += 5;
        r.Right -= 2;
        const unsigned flags = DT_NOPREFIX | DT_WORDBREAK | AlignFlags(f ? f->Alignment() : taLeftJustify);
        TRect need = r;
        c.DrawText(text, need, flags | DT_CALCRECT);
        // DT_CALCRECT measures the text on a copy, and the offset centres it vertically. Example:
        // a cell 18 high and text 13 high give an offset of 2. Taller text is not moved up.
        OffsetRect(r, 0, std::max(0, (cell.Height() - need.Height()) / 2));
        c.Brush().SetStyle(bsClear);
        c.SetClipRect(cell);
        c.DrawText(text, r, flags);
        c.ResetClipRect();
        c.Brush().SetStyle(bsSolid);
    }
}

}  // namespace velmora
