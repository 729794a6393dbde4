/*
 * The hint window copies the grid's font in tooltip text colour and keeps a timer; ShowCellHint
 * records the cell and a tick budget, shows the text and starts the timer. Each Tick closes the
 * hint once the pointer has left the cell or the grid, or when the budget runs out. CellHintBounds
 * places the hint over a cell on the screen.
 */
#include "grid/grid_hint_window.h"

#include <algorithm>

#include "grid/db_grid.h"

namespace velmora {

TpkGridHintWindow::TpkGridHintWindow(TpkCustomDBGrid* grid) : THintWindow(nullptr), grid_(grid), timer_(nullptr) {
    Font().Assign(grid->Font());
    Font().SetColor(clInfoText);
    timer_.SetEnabled(false);
    timer_.SetInterval(kHintTickMs);
    timer_.OnTimer = [this](TComponent&) { Tick(); };
}

void TpkGridHintWindow::ShowCellHint(const TRect& cellRect, const TRect& hintRect, const std::string& text,
                                     int maxTicks) {
    cell_ = cellRect;
    ticksLeft_ = maxTicks;
    ActivateHint(hintRect, text);
    timer_.SetEnabled(true);
}

void TpkGridHintWindow::CloseHint() {
    timer_.SetEnabled(false);
    ReleaseHandle();
}

void TpkGridHintWindow::Tick() {
    // The pointer's place is asked of the window system: the grid sees no move once the hint covers the cell.
    TPoint p = grid_->ScreenToClient(CursorPos());
    TRect cell = cell_;
    // The cell is grown by one pixel, so a pointer on the cell's border still counts as inside.
    InflateRect(cell, 1, 1);
    const bool inside = PtInRect(cell, p) && p.X >= 0 && p.Y >= 0 && p.X < grid_->ClientWidth() &&
                        p.Y < grid_->ClientHeight();
    // With maxTicks 8 and 250 ms ticks, a hint the pointer stays on closes after 2 seconds.
    if (!inside || --ticksLeft_ <= 0) CloseHint();
}

TRect CellHintBounds(const TRect& cellOnScreen, TSize text, int maxWidth, int maxHeight, bool rightAligned,
                     int screenWidth) {
    const int w = std::max(cellOnScreen.Width(), std::min(text.cx, maxWidth));
    const int h = std::max(cellOnScreen.Height(), std::min(text.cy, maxHeight));
    int x = cellOnScreen.Left;
    if (rightAligned) x -= w - cellOnScreen.Width();
    // A cell at Left 700, 100 wide, with 300-pixel text on an 800-pixel screen gives w 300 and x
    // 700, which is pulled back to 500.
    x = std::max(0, std::min(x, screenWidth - w));
    return Bounds(x, cellOnScreen.Top, w, h);
}

}  // namespace velmora
