// Cell hints of the data grid: the hint window that shows a cell's whole text over the cell, and where it goes.
#pragma once

#include <string>

#include "framework/window/hint_window.h"
#include "framework/window/timer.h"
#include "framework/window/types.h"

namespace velmora {

class TpkCustomDBGrid;

// Milliseconds between the checks that close a cell hint.
constexpr int kHintTickMs = 250;

// The window of a cell hint: the grid's font, tooltip colours, a black border, the full text 2 pixels in. A
// 250-millisecond timer closes it when the pointer leaves the cell or the grid, or after the hide pause.
class TpkGridHintWindow : public THintWindow {
public:
    explicit TpkGridHintWindow(TpkCustomDBGrid* grid);
    TpkCustomDBGrid* Grid() const { return grid_; }
    bool WordWrap() const { return wordWrap_; }
    // Shows the text over cellRect (grid client coordinates); the timer starts.
    void ShowCellHint(const TRect& cellRect, const TRect& hintRect, const std::string& text, int maxTicks);
    // Closes the hint and stops the timer.
    void CloseHint();
    int TicksLeft() const { return ticksLeft_; }

private:
    void Tick();
    TpkCustomDBGrid* grid_;
    TTimer timer_;
    TRect cell_{};
    int ticksLeft_ = 0;
};

// Where a cell hint goes on a screen screenWidth pixels wide: over the cell (cellOnScreen), grown to the text's
// size up to maxWidth x maxHeight but never smaller than the cell, shifted left for right-aligned text so that it
// ends where the cell ends, and moved back onto the screen.
TRect CellHintBounds(const TRect& cellOnScreen, TSize text, int maxWidth, int maxHeight, bool rightAligned,
                     int screenWidth);

}  // namespace velmora
