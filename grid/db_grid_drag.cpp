// Moving a column by dragging its title: the drag starts once the pointer has left a small square around where
// the button went down, an image of the title follows the pointer, and a timer scrolls the columns while the
// image is held past either edge.
#include <algorithm>

#include "grid/db_grid.h"
#include "grid/db_grid_painter.h"

namespace velmora {

namespace {
constexpr int kDragScrollMs = 100;
}

bool TpkCustomDBGrid::BeginColumnDrag(int& origin, int&, TPoint mousePt) {
    drag_.Begin(origin, mousePt, CellRect(origin, 0));
    return true;
}

void TpkCustomDBGrid::StartColumnDrag(int x) {
    CloseCellHint();
    const int col = drag_.Column();
    const TRect cell = CellRect(col, 0);
    const int maxWidth = ClientWidth() - 9 - (indicatorOffset_ ? indicatorWidth_ : 0) - 2;
    const int w = std::max(1, std::min(cell.Width() + 1, maxWidth));
    const int h = std::max(1, cell.Height() + 1);
    auto image = std::make_unique<TBitmap>(w, h);
    TCanvas& c = image->Canvas();
    c.Font().Assign(titleFont_);
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(titleColor_);
    TpkDBGridPainter(*this).DrawTitleCell(c, col - indicatorOffset_, Rect(0, 0, w - 1, h - 1));
    c.Brush().SetColor(clBlack);
    c.FillRect(Rect(w - 1, 0, w, h));
    c.FillRect(Rect(0, h - 1, w, h));
    drag_.Start(x, std::move(image), kDragScrollMs, [this] { DragTimer(); });
    Invalidate();
}

void TpkCustomDBGrid::DragTimer() {
    if (!drag_.Started() || !drag_.Image()) return;
    const int left = drag_.ImageLeft(), right = left + drag_.Image()->Width();
    if (right > ClientWidth() && LeftCol() < MaxLeftCol()) {
        SetLeftCol(LeftCol() + 1);
    } else if (left < FixedWidth() && LeftCol() > FixedCols()) {
        SetLeftCol(LeftCol() - 1);
    }
}

bool TpkCustomDBGrid::EndColumnDrag(int& origin, int& destination, TPoint) {
    const bool started = drag_.End();
    Invalidate();
    // A title that was pressed and let go without moving is a click, not a move.
    return started && origin != destination;
}

void TpkCustomDBGrid::MouseMove(TShiftState shift, int x, int y) {
    if (GridState() == gsColMoving && drag_.Pending() && !drag_.Started()) {
        if (!drag_.PastStartDistance(x, y)) {
            TCustomControl::MouseMove(shift, x, y);  // not a drag yet: the drop place stays
            return;
        }
        StartColumnDrag(x);
    }
    if (drag_.Started()) {
        drag_.MoveTo(x);
        Invalidate();
        TCustomGrid::MouseMove(shift, x, y);
        return;
    }
    TCustomGrid::MouseMove(shift, x, y);
    if (GridState() == gsNormal) UpdateCellHint(x, y);
}

}  // namespace velmora
