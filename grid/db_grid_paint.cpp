// The grid's painting operations: the painter does the drawing (db_grid_painter.h); the grid keeps the steps
// the base calls and the footer's share of the client area, which its layout needs.
#include "grid/db_grid.h"
#include "grid/db_grid_painter.h"

namespace velmora {

void TpkCustomDBGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
    TpkDBGridPainter(*this).DrawCell(col, row, rect, state);
}

void TpkCustomDBGrid::Paint() {
    TCustomGrid::Paint();
    TpkDBGridPainter(*this).PaintOver();
}

int TpkCustomDBGrid::FooterStripHeight() const {
    if (!options_.Contains(dgShowFooter)) return 0;
    int h = footerHeight_ > 0 ? footerHeight_ : DefaultRowHeight() + 4;
    if (options_.Contains(dgFooter3DCells)) h += 2;
    return h;
}

}  // namespace velmora
