// TpkDBGridPainter: paints a data grid's cells (titles, the record indicator, data cells) and what the grid draws
// over them after the base has painted (the footer strip, a dragged title). It reads the grid's state and the
// link's buffer and never moves the data set: the slot a row shows is made current only for the cell's reading,
// and put back on every path. A painter is made for one paint step and keeps nothing between steps; the
// indicator glyphs are shared by all grids.
//
// The placement rules stand as static functions so that they can be checked without a window.
#pragma once

#include <string>

#include "framework/data/alignment.h"
#include "framework/data/data_set.h"
#include "framework/window/bitmap.h"
#include "framework/window/types.h"
#include "grid/db_grid.h"

namespace velmora {

// The glyph in the indicator cell of the current record.
enum class TpkIndicatorGlyph { Arrow, Edit, Insert };

class TpkDBGridPainter {
public:
    explicit TpkDBGridPainter(TpkCustomDBGrid& grid) : grid_(grid) {}

    // One cell of the grid's canvas, as the base asks for it.
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);
    // The title of data column dataCol on canvas c (the grid's, or a dragged title's image), filled with c's brush.
    void DrawTitleCell(TCanvas& c, int dataCol, TRect rect);
    // What lies over the cells once the base has painted them: the footer (dgShowFooter) and the dragged title.
    void PaintOver();

    // The indicator glyphs exist once for all grids: each grid takes a share while it lives.
    static void AcquireGlyphs();
    static void ReleaseGlyphs();
    // The glyph of the current record in a data set of that state (an arrow unless editing or inserting).
    static TpkIndicatorGlyph GlyphFor(TDataSetState state);
    // The shared glyph, black on white; only while some grid holds a share.
    static const TBitmap& GlyphBitmap(TpkIndicatorGlyph glyph);
    // Where the glyph sits in an indicator cell: centred, one pixel right of the middle.
    static TRect GlyphRect(const TRect& cell);

    // A title's text rectangle across: margins 3 left (4 under a pressed title button) and 2 right.
    static TRect TitleTextRect(const TRect& cell, bool pressed);
    // The lines a title's text block is centred as: one per "~" plus one, unless TitleLines is 1.
    static int TitleLineCount(const std::string& title, int titleLines);
    // Moves textRect's top so that a block of lines lineH high sits centred in the cell, one pixel lower under a
    // pressed title button.
    static void CentreTitleText(TRect& textRect, const TRect& cell, int lines, int lineH, bool pressed);

    // A data cell's text rectangle: left-aligned text 3 pixels in, right-aligned 2 from the edge, the top 2
    // pixels down with row lines and 1 without.
    static TRect DataTextRect(const TRect& cell, TAlignment alignment, bool rowLines);
    // A data cell's text flags: word wrap and trailing ellipsis by the options, a one-line cell (a line and the
    // margins fill it) on a single line.
    static unsigned DataTextFlags(TAlignment alignment, int lineH, int cellH, TpkDBGridOptions options);

private:
    void DrawCellEdge(const TRect& rect, bool fixed);
    void DrawIndicatorCell(int dataRow, const TRect& rect);
    void DrawDataCell(int dataCol, int dataRow, const TRect& rect, TGridDrawState state);
    void DrawFooter();

    TpkCustomDBGrid& grid_;
};

}  // namespace velmora
