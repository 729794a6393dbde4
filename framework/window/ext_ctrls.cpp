/*
 * Implements the panel's property setters and its painting. Each setter stores a value, clamping
 * the widths, and then calls Invalidate to repaint. Paint works inward from the client rectangle
 * in a fixed order: outer bevel, border, inner bevel, then a fill and the caption in whatever area
 * is left. BorderSize adds up the same widths that Paint uses.
 */
#include "framework/window/ext_ctrls.h"

#include "qt/control_widget.h"

namespace velmora {

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
    // Adds csAcceptsControls to the inherited style rather than replacing it.
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    SetColor(clBtnFace);
    SetBounds(0, 0, 185, 41);
}

void TCustomPanel::SetBevelInner(TBevelCut value) { bevelInner_ = value; Invalidate(); }
void TCustomPanel::SetBevelOuter(TBevelCut value) { bevelOuter_ = value; Invalidate(); }
// A width below one is stored as one, so 0 or -3 both become 1.
void TCustomPanel::SetBevelWidth(int value) { bevelWidth_ = std::max(1, value); Invalidate(); }
// A negative border is stored as 0.
void TCustomPanel::SetBorderWidth(int value) { borderWidth_ = std::max(0, value); Invalidate(); }
void TCustomPanel::SetAlignment(TAlignment value) { alignment_ = value; Invalidate(); }

void TCustomPanel::SetParentBackground(bool value) {
    parentBackground_ = value;
    // A panel that leaves its background lets the parent's pixels through.
    TControlBridge::Widget(*this)->setAttribute(Qt::WA_OpaquePaintEvent, !value);
    Invalidate();
}

// For example, outer bvRaised, inner bvNone, bevel width 2 and border 3 give 3 + 2 = 5.
int TCustomPanel::BorderSize() const {
    int size = borderWidth_;
    if (bevelOuter_ != bvNone) size += bevelWidth_;
    if (bevelInner_ != bvNone) size += bevelWidth_;
    return size;
}

void TCustomPanel::Paint() {
    TCanvas& c = Canvas();
    TRect r = ClientRect();
    auto colors = [](TBevelCut cut, TColor* top, TColor* bottom) {
        *top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
        *bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
    };
    TColor top, bottom;
    if (bevelOuter_ != bvNone) {
        colors(bevelOuter_, &top, &bottom);
        // bvSpace draws the frame in the panel's own colour, which keeps the gap without any
        // shading.
        if (bevelOuter_ == bvSpace) top = bottom = Color();
        Frame3D(c, r, top, bottom, bevelWidth_);
    }
    if (borderWidth_ > 0) {
        // With a parent background the border area is skipped by shrinking r, not painted in the
        // panel colour.
        if (parentBackground_) InflateRect(r, -borderWidth_, -borderWidth_);
        else Frame3D(c, r, Color(), Color(), borderWidth_);
    }
    if (bevelInner_ != bvNone) {
        colors(bevelInner_, &top, &bottom);
        if (bevelInner_ == bvSpace) top = bottom = Color();
        Frame3D(c, r, top, bottom, bevelWidth_);
    }
    // The fill is skipped when the parent's pixels should show through.
    if (!parentBackground_) {
        c.Brush().SetColor(Color());
        c.Brush().SetStyle(bsSolid);
        c.FillRect(r);
    }
    if (!Caption().empty()) {
        c.Font().Assign(Font());
        c.Brush().SetStyle(bsClear);
        // The caption is always a single line centred vertically, so only the horizontal flag
        // varies.
        unsigned align = alignment_ == taCenter ? DT_CENTER : alignment_ == taRightJustify ? DT_RIGHT : DT_LEFT;
        TRect tr = r;
        c.DrawText(Caption(), tr, DT_VCENTER | DT_SINGLELINE | align);
        // Restores the solid brush after the caption was drawn with bsClear.
        c.Brush().SetStyle(bsSolid);
    }
}

}  // namespace velmora
