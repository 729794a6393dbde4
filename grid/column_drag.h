// TpkColumnDrag: the state of moving a grid column by dragging its title. A press on a title makes a drag
// pending; once the pointer leaves a small square around the press (more than 2 pixels sideways, 3 or more up or
// down) the drag starts: an image of the title follows the pointer, held by the point where it was grabbed, and a
// timer asks the grid to scroll while the image is held past an edge. The grid draws the image and moves the
// column; this class keeps what the drag knows.
#pragma once

#include <functional>
#include <memory>

#include "framework/window/bitmap.h"
#include "framework/window/timer.h"
#include "framework/window/types.h"

namespace velmora {

class TpkColumnDrag {
public:
    TpkColumnDrag() = default;
    TpkColumnDrag(const TpkColumnDrag&) = delete;
    TpkColumnDrag& operator=(const TpkColumnDrag&) = delete;

    // A title of grid column col was pressed at pressedAt, its cell at titleCell (empty when not shown).
    void Begin(int col, TPoint pressedAt, const TRect& titleCell);
    // Whether the pointer at (x, y) has left the square around the press, so that the drag starts.
    bool PastStartDistance(int x, int y) const;
    // The drag starts at x with the title's image; onTick runs every interval milliseconds until End.
    void Start(int x, std::unique_ptr<TBitmap> image, int interval, std::function<void()> onTick);
    // The pointer moved to x while dragging.
    void MoveTo(int x) { x_ = x; }
    // Ends the drag (pending or started); true when it had started.
    bool End();

    bool Pending() const { return pending_; }
    bool Started() const { return started_; }
    int Column() const { return col_; }
    // The image's left edge: the pointer less where the title was grabbed.
    int ImageLeft() const { return x_ - grab_; }
    const TBitmap* Image() const { return image_.get(); }

private:
    std::unique_ptr<TBitmap> image_;  // the title as it follows the pointer
    std::unique_ptr<TTimer> timer_;   // scrolls the columns while the image is past an edge
    bool pending_ = false;            // a title is held, the drag has not started yet
    bool started_ = false;
    int col_ = -1;                    // the grid column being dragged
    TPoint origin_{};                 // where the button went down
    int grab_ = 0;                    // pointer x minus the dragged column's left edge
    int x_ = 0;                       // the pointer's x while dragging
};

}  // namespace velmora
