/*
 * Turns pointer, focus and size events into enter and exit calls for two hover zones. Each event
 * updates the stored state and ends in Track, which tests the pointer against both zones; the two
 * setters then report just the changes. A resize can therefore move the pointer into or out of a
 * zone without any pointer motion.
 */
#include "shell/ZVMainWindow.h"

namespace zavra::shell {

void ZVMainWindowView::UpdateTrackingAreas(ZVSize bounds) {
    bounds_ = bounds;
    const ZVRect all{0.0, 0.0, bounds.width, bounds.height};
    lower_ = ZVRect{0.0, 0.0, bounds.width, kLowerAreaHeight}.Intersect(all);
    // At 1000 by 700 points this zone is x 850, y 200, 150 wide and 300 high. Intersect clips it
    // when the window is smaller than the zone.
    rightMiddle_ = ZVRect{bounds.width - kRightMiddleAreaWidth, (bounds.height - kRightMiddleAreaHeight) / 2.0,
                          kRightMiddleAreaWidth, kRightMiddleAreaHeight}
                       .Intersect(all);
}

void ZVMainWindow::Resized(ZVSize size) {
    // The pointer keeps its distance from the top edge, where it was given.
    const double fromTop = contentView_.Bounds().height - pointer_.y;
    // The old height must be read before this call replaces the bounds. At height 700 and y 50 the
    // pointer is 650 from the top; growing to 800 makes y 150, above the bottom strip.
    contentView_.UpdateTrackingAreas(size);
    pointer_.y = size.height - fromTop;
    Track();
}

void ZVMainWindow::PointerMoved(double x, double yFromTop) {
    pointerInside_ = true;
    pointer_ = ZVPoint{x, contentView_.Bounds().height - yFromTop};
    Track();
}

void ZVMainWindow::PointerLeft() {
    pointerInside_ = false;
    Track();
}

void ZVMainWindow::SetKeyWindow(bool key) {
    key_ = key;
    Track();
}

void ZVMainWindow::Track() {
    const bool tracking = key_ && pointerInside_;
    SetInLower(tracking && contentView_.LowerTrackingArea().Contains(pointer_));
    SetInRightMiddle(tracking && contentView_.RightMiddleTrackingArea().Contains(pointer_));
}

void ZVMainWindow::SetInLower(bool inside) {
    if (inside == inLower_) return;
    // Stored before the delegate is called, because a delegate may ask IsMouseInLowerArea during
    // the call.
    inLower_ = inside;
    if (delegate_ == nullptr) return;
    if (inside) {
        delegate_->MouseDidEnterLowerAreaOfMainWindow(*this);
    } else {
        delegate_->MouseDidExitLowerAreaOfMainWindow(*this);
    }
}

void ZVMainWindow::SetInRightMiddle(bool inside) {
    if (inside == inRightMiddle_) return;
    inRightMiddle_ = inside;
    if (delegate_ == nullptr) return;
    if (inside) {
        delegate_->MouseDidEnterRightMiddleAreaOfMainWindow(*this);
    } else {
        delegate_->MouseDidExitRightMiddleAreaOfMainWindow(*this);
    }
}

}  // namespace zavra::shell
