/*
 * Holds a title drag between the grid's mouse handlers: Begin records the press and grab offset,
 * Start takes the image and enables the timer, and End drops both and stops the timer.
 */
#include "grid/column_drag.h"

#include <cstdlib>

namespace velmora {

void TpkColumnDrag::Begin(int col, TPoint pressedAt, const TRect& titleCell) {
    col_ = col;
    pending_ = true;
    started_ = false;
    origin_ = pressedAt;
    // With no title cell the grab is 0, so the image's left edge is the pointer.
    grab_ = titleCell.IsEmpty() ? 0 : pressedAt.X - titleCell.Left;
    x_ = pressedAt.X;
}

bool TpkColumnDrag::PastStartDistance(int x, int y) const {
    return std::abs(x - origin_.X) > 2 || std::abs(y - origin_.Y) >= 3;
}

void TpkColumnDrag::Start(int x, std::unique_ptr<TBitmap> image, int interval, std::function<void()> onTick) {
    started_ = true;
    x_ = x;
    image_ = std::move(image);
    // Made once; later drags keep the first interval.
    if (!timer_) {
        timer_ = std::make_unique<TTimer>(nullptr);
        timer_->SetInterval(interval);
    }
    timer_->OnTimer = [tick = std::move(onTick)](TComponent&) { tick(); };
    timer_->SetEnabled(true);
}

bool TpkColumnDrag::End() {
    const bool started = started_;
    pending_ = started_ = false;
    image_.reset();
    if (timer_) timer_->SetEnabled(false);
    return started;
}

}  // namespace velmora
