/*
 * Implements a graphic speed button. The mouse handlers track a press while dragging_ is set;
 * SetDown and UpdateExclusive lower the other sibling buttons sharing a non-zero group index when
 * one goes down. Paint draws a raised, sunken or flat face, then DrawGlyphAndCaption places glyph
 * and caption. The glyph bitmap is a strip of up to four equal images cut into a TImageList on
 * first paint and dropped whenever the glyph or the image count changes. The drawn state comes
 * from State, which folds Enabled into the stored state_.
 */
#include "framework/window/buttons.h"

#include "framework/window/image_list.h"

namespace velmora {

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
    // Captures the mouse while pressed and accepts double clicks; the default size is 23 by 22
    // pixels.
    SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks});
    SetBounds(0, 0, 23, 22);
    SetParentFont(true);
}

TSpeedButton::~TSpeedButton() { MarkDestroying(); }

void TSpeedButton::SetGlyph(const TBitmap& glyph) {
    glyph_.Assign(glyph);
    GlyphChanged();
}

void TSpeedButton::GlyphChanged() {
    // The cached list holds the old glyph at the old slice width; it is rebuilt on the next paint.
    glyphList_.reset();
    Invalidate();
}

void TSpeedButton::SetNumGlyphs(int value) {
    // Counts outside 1 to 4 are ignored.
    if (value < 1 || value > 4 || value == numGlyphs_) return;
    numGlyphs_ = value;
    GlyphChanged();
}

void TSpeedButton::SetFlat(bool value) {
    if (value == flat_) return;
    flat_ = value;
    Invalidate();
}

void TSpeedButton::SetDown(bool value) {
    // A button outside a group can never stay down.
    if (groupIndex_ == 0) value = false;
    if (value == down_) return;
    // A down button comes up only when AllowAllUp is set; otherwise it is lifted only when another
    // group member goes down, through UpdateExclusive.
    if (down_ && !allowAllUp_) return;
    down_ = value;
    state_ = value ? bsExclusive : bsUp;
    Invalidate();
    if (value) UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int value) {
    if (value == groupIndex_) return;
    groupIndex_ = value;
    // Joining a group while down lifts any other down button in the new group.
    UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool value) {
    allowAllUp_ = value;
    if (!Parent() || groupIndex_ == 0) return;
    for (int i = 0; i < Parent()->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i)); b && b != this && b->groupIndex_ == groupIndex_)
            b->allowAllUp_ = value;
}

void TSpeedButton::UpdateExclusive() {
    if (groupIndex_ == 0 || !Parent() || !down_) return;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
        if (!b || b == this || b->groupIndex_ != groupIndex_) continue;
        if (b->down_) {
            b->down_ = false;
            b->state_ = bsUp;
            b->Invalidate();
        }
        // The group's members also take this button's AllowAllUp.
        b->allowAllUp_ = allowAllUp_;
    }
}

void TSpeedButton::SetLayout(TButtonLayout value) { layout_ = value; Invalidate(); }
void TSpeedButton::SetMargin(int value) { margin_ = value; Invalidate(); }
void TSpeedButton::SetSpacing(int value) { spacing_ = value; Invalidate(); }
void TSpeedButton::SetTransparent(bool value) { transparent_ = value; Invalidate(); }

TButtonState TSpeedButton::State() const {
    if (!Enabled()) return bsDisabled;
    // A stored disabled state seen while enabled is mapped back to held down or up from down_.
    if (state_ == bsDisabled) return down_ && groupIndex_ != 0 ? bsExclusive : bsUp;
    return state_;
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

bool TSpeedButton::DialogChar(char key) {
    // Fires only when the key is the caption's accelerator and the button and a showing parent can
    // take input.
    if (!IsAccel(key, Caption()) || !Enabled() || !Visible() || !Parent() || !Parent()->Showing()) return false;
    Click();
    return true;
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !Enabled()) return;
    // A button already down keeps its held-down look while pressed.
    if (!down_) {
        state_ = bsDown;
        Invalidate();
    }
    dragging_ = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!dragging_) return;
    TButtonState next = down_ ? bsExclusive : bsUp;
    // Inside the client area the pressed look shows; leaving it during the drag restores the
    // resting look without ending the drag.
    if (ClientRect().Contains(Point(x, y))) next = down_ ? bsExclusive : bsDown;
    if (next != state_) {
        state_ = next;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!dragging_ || button != mbLeft) return;
    dragging_ = false;
    // A release outside the button cancels: no click and no change of down_.
    bool doClick = ClientRect().Contains(Point(x, y));
    if (groupIndex_ == 0) {
        state_ = bsUp;
        Invalidate();
    } else if (doClick) {
        // Toggles down_ through SetDown, which may refuse to lift it; either way a down button
        // ends showing held down.
        SetDown(!down_);
        if (down_) state_ = bsExclusive;
        Invalidate();
    } else {
        state_ = down_ ? bsExclusive : bsUp;
        Invalidate();
    }
    if (doClick) Click();
}

void TSpeedButton::CMEnabledChanged() {
    // Disabling mid-press ends the drag, so a later release does not click.
    if (!Enabled()) dragging_ = false;
    TGraphicControl::CMEnabledChanged();
}

void TSpeedButton::CMMouseEnter() {
    TGraphicControl::CMMouseEnter();
    // A flat button draws its edge only under the mouse, so entering and leaving must repaint it.
    if (flat_ && Enabled()) Invalidate();
}

void TSpeedButton::CMMouseLeave() {
    TGraphicControl::CMMouseLeave();
    if (flat_ && Enabled()) Invalidate();
}

void TSpeedButton::Paint() {
    TCanvas& c = Canvas();
    TButtonState st = State();
    bool pressed = st == bsDown || st == bsExclusive;
    TRect r = ClientRect();
    if (!flat_) {
        c.Brush().SetStyle(bsSolid);
        c.Brush().SetColor(clBtnFace);
        c.FillRect(r);
        TRect e = r;
        // BF_ADJUST shrinks e to the area inside the edge, which the dither then fills.
        DrawEdge(c, e, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
        // Every second pixel is set, shifting by one each row, for a checkerboard of button
        // highlight over the face.
        if (st == bsExclusive) {
            // A button held down shows a dithered face.
            for (int y = e.Top; y < e.Bottom; ++y)
                for (int x = e.Left + ((y - e.Top) % 2); x < e.Right; x += 2) c.SetPixel(x, y, clBtnHighlight);
        }
    } else {
        // A transparent flat button leaves the background showing except when held down.
        if (!transparent_ || st == bsExclusive) {
            c.Brush().SetStyle(bsSolid);
            c.Brush().SetColor(st == bsExclusive ? clBtnHighlight : clBtnFace);
            c.FillRect(r);
        }
        bool hot = MouseInControl() && Enabled();
        // A flat button shows a thin edge only when pressed or under the mouse while enabled.
        if (pressed || hot) {
            TRect e = r;
            DrawEdge(c, e, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        }
    }
    DrawGlyphAndCaption(c, r, st, pressed);
}

void TSpeedButton::DrawGlyphAndCaption(TCanvas& c, const TRect& rect, TButtonState st, bool pressed) {
    // Each image is the strip width divided by NumGlyphs: a 64-pixel strip of 4 images gives
    // 16-pixel glyphs.
    int gw = glyph_.Empty() ? 0 : glyph_.Width() / numGlyphs_;
    int gh = glyph_.Empty() ? 0 : glyph_.Height();
    c.Font().Assign(Font());
    TRect textRect = Rect(0, 0, rect.Width(), 0);
    // DT_CALCRECT measures the single-line caption without drawing it.
    if (!Caption().empty()) c.DrawText(Caption(), textRect, DT_CALCRECT | DT_SINGLELINE);
    int tw = Caption().empty() ? 0 : textRect.Width(), th = Caption().empty() ? 0 : textRect.Height();
    int cw = rect.Width(), ch = rect.Height();
    bool horizontal = layout_ == blGlyphLeft || layout_ == blGlyphRight;
    int margin = margin_, spacing = spacing_;
    // With only a glyph or only a caption there is nothing to space apart.
    if (gw == 0 || tw == 0) spacing = 0;
    int avail = horizontal ? cw : ch;
    int gsize = horizontal ? gw : gh, tsize = horizontal ? tw : th;
    if (margin == -1) {
        if (spacing == -1) {
            int total = gsize + tsize;
            // Margin and spacing both -1 split the free room into three equal parts: width 75,
            // glyph 16 and caption 29 leave 30, so margin and spacing are 10.
            margin = (avail - total) / 3;
            spacing = margin;
        } else {
            int total = gsize + spacing + tsize;
            // Margin -1 with a fixed spacing centres the pair: 75 - (16 + 4 + 29) = 26, so the
            // margin is (26 + 1) / 2 = 13.
            margin = (avail - total + 1) / 2;
        }
    } else if (spacing == -1) {
        int total = avail - (margin + gsize);
        // A fixed margin with spacing -1 centres the caption in the room after the glyph: margin 4
        // leaves 55, and (55 - 29) / 2 = 13.
        spacing = (total - tsize) / 2;
    }
    TPoint g, t;
    switch (layout_) {
        // Across the layout direction each part is centred, with the odd pixel going after it.
        case blGlyphLeft: g = Point(margin, (ch - gh + 1) / 2); t = Point(margin + gw + spacing, (ch - th + 1) / 2); break;
        case blGlyphRight: g = Point(cw - margin - gw, (ch - gh + 1) / 2); t = Point(cw - margin - gw - spacing - tw, (ch - th + 1) / 2); break;
        case blGlyphTop: g = Point((cw - gw + 1) / 2, margin); t = Point((cw - tw + 1) / 2, margin + gh + spacing); break;
        case blGlyphBottom: g = Point((cw - gw + 1) / 2, ch - margin - gh); t = Point((cw - tw + 1) / 2, ch - margin - gh - spacing - th); break;
    }
    // Pressed faces draw glyph and caption one pixel down and right.
    int offset = pressed ? 1 : 0;
    if (gw > 0) {
        if (!glyphList_) {
            glyphList_ = std::make_unique<TImageList>(nullptr);
            glyphList_->SetWidth(gw);
            glyphList_->SetHeight(gh);
            // The mask colour is the bottom-left pixel of the whole strip, not TransparentColor.
            glyphList_->AddMasked(glyph_, glyph_.Pixel(0, glyph_.Height() - 1));
        }
        int index = 0;
        bool enabled = true;
        switch (st) {
            case bsDisabled:
                // Images are 0 up, 1 disabled, 2 down, 3 held down; a missing one falls back to 0,
                // and a missing disabled image is drawn through the list's disabled drawing
                // instead.
                if (numGlyphs_ > 1) index = 1; else enabled = false;
                break;
            case bsDown: index = numGlyphs_ > 2 ? 2 : 0; break;
            case bsExclusive: index = numGlyphs_ > 3 ? 3 : 0; break;
            default: break;
        }
        glyphList_->Draw(c, rect.Left + g.X + offset, rect.Top + g.Y + offset, index, enabled);
    }
    if (tw > 0) {
        // A clear brush keeps the text from painting a background over the face.
        c.Brush().SetStyle(bsClear);
        TRect tr = Bounds(rect.Left + t.X + offset, rect.Top + t.Y + offset, tw, th);
        // A disabled caption is drawn twice: a highlight copy one pixel down and right, then the
        // shadow-coloured text over it, for an engraved look.
        if (st == bsDisabled) {
            TRect hr = tr;
            OffsetRect(hr, 1, 1);
            c.Font().SetColor(clBtnHighlight);
            c.DrawText(Caption(), hr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            c.Font().SetColor(clBtnShadow);
        }
        c.DrawText(Caption(), tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The brush goes back to solid for later drawing on the shared canvas.
        c.Brush().SetStyle(bsSolid);
    }
}

}  // namespace velmora
