/*
 * Wraps each control around its own Qt widget and keeps the control's fields as the source of
 * truth. Setters store a value and then push it into the widget. ApplyGeometry places a child at
 * its Left/Top plus the parent's ClientOrigin. TWinControl keeps the list of children, which
 * drives stacking, alignment and accelerator order, along with the tab list and up to two lazily
 * made scroll bars. TControlBridge is the widget side's way back in: paint events bind the
 * control's canvas around PaintControl, and size changes rerun scroll-bar layout, alignment and
 * Resize. Free helpers handle rectangles, live key state and '&' accelerators.
 */
#include "framework/window/controls.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cctype>

#include "framework/window/forms.h"
#include "qt/control_widget.h"
#include "qt/qt_convert.h"

namespace velmora {

namespace {

constexpr int kScrollBarSize = 16;  // classic scroll-bar thickness, fixed so that layouts are stable

// With no parent, the widget gets a null parent and becomes a top-level window.
QWidget* ParentWidgetOf(TWinControl* parent) {
    return parent ? TControlBridge::Widget(*parent) : nullptr;
}

}  // namespace

// Example: a = (0,0,10,10) and b = (5,5,20,20) give (5,5,10,10) and true. The result may be one of
// the inputs, because the new rectangle is built from a and b before it is stored. An overlap that
// IsEmpty rejects is zeroed and gives false.
bool IntersectRect(TRect& result, const TRect& a, const TRect& b) {
    result = Rect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom));
    if (result.IsEmpty()) {
        result = TRect{};
        return false;
    }
    return true;
}

// An empty side is ignored rather than folded in. For a = (0,0,0,0) and b = (5,5,10,10) the result
// is b, not (0,0,10,10).
TRect UnionRect(const TRect& a, const TRect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return Rect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                std::max(a.Bottom, b.Bottom));
}

// Reads the live modifier and button state at the time of the call, not the state of the current
// event. Only the six listed keys can report down; every other key gives 0.
int16_t GetKeyState(TKey key) {
    bool down = false;
    Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    Qt::MouseButtons b = QGuiApplication::mouseButtons();
    switch (key) {
        case VK_SHIFT: down = m & Qt::ShiftModifier; break;
        case VK_CONTROL: down = m & Qt::ControlModifier; break;
        case VK_MENU: down = m & Qt::AltModifier; break;
        case VK_LBUTTON: down = b & Qt::LeftButton; break;
        case VK_RBUTTON: down = b & Qt::RightButton; break;
        case VK_MBUTTON: down = b & Qt::MiddleButton; break;
        default: break;
    }
    // 0x8000 as int16_t is negative, so a test of the high bit and a test for < 0 both see a key
    // that is down.
    return down ? static_cast<int16_t>(0x8000) : 0;
}

TShiftState KeyboardShiftState() {
    return qtconv::ShiftState(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

// Walks up from the Qt focus widget to the first ControlWidget whose control is a TWinControl, so
// focus on an inner child widget maps to its enclosing control. Gives nullptr when nothing has
// focus.
TWinControl* FindFocusedControl() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* cw = dynamic_cast<ControlWidget*>(w)) {
            if (auto* c = dynamic_cast<TWinControl*>(cw->Control())) return c;
        }
    }
    return nullptr;
}

// The canvas is bound to the painter only for this call and unbound on both the normal and the
// exception path, so it never keeps a painter past the paint event.
void TControlBridge::Paint(TControl& c, QPainter& painter) {
    TCanvasBridge::Bind(*c.canvas_, &painter, Point(0, 0));
    try {
        c.PaintControl(*c.canvas_);
    } catch (...) {
        TCanvasBridge::Bind(*c.canvas_, nullptr, Point(0, 0));
        throw;
    }
    TCanvasBridge::Bind(*c.canvas_, nullptr, Point(0, 0));
}

void TControlBridge::Resized(TControl& c, int w, int h) {
    // Because SetBounds stores the new size before moving the widget, a resize that echoes back
    // from the widget matches here and does not rerun the layout.
    if (w == c.width_ && h == c.height_) return;
    c.width_ = w;
    c.height_ = h;
    if (auto* wc = dynamic_cast<TWinControl*>(&c)) {
        wc->LayoutScrollBars();
        wc->AlignControls();
    }
    c.Resize();
}

// --- TControl ---

TControl::TControl(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>()) {
    // Checked before any widget is made, since Qt widgets cannot exist without the application
    // object.
    if (!QApplication::instance()) throw EInvalidOperation("Controls need the application object: create it first");
    // Created without a parent; SetParent reparents it later.
    impl_->widget = new ControlWidget(this, nullptr);
    impl_->widget->setFont(qtconv::ToQFont(font_));
    canvas_ = std::make_unique<TCanvas>();
    // Set after the initial widget font, so later font changes go through FontChanged.
    font_.OnChange = [this](TFont&) { FontChanged(); };
}

TControl::~TControl() {
    // The flag makes RemoveControl on the parent skip invalidating the area.
    MarkDestroying();
    impl_->widget->Detach();
    if (parent_) parent_->RemoveControl(this);
    parent_ = nullptr;
    // A grab held by this widget is released before the widget is deleted.
    if (QWidget::mouseGrabber() == impl_->widget) impl_->widget->releaseMouse();
    delete impl_->widget;
    impl_->widget = nullptr;
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent == this) throw EInvalidOperation("A control cannot be its own parent");
    if (parent_) parent_->RemoveControl(this);
    parent_ = parent;
    // The widget moves to the new parent before the control is listed there, so inherited font and
    // colour are applied after the move.
    impl_->widget->setParent(ParentWidgetOf(parent));
    if (parent_) {
        parent_->InsertControl(this);
        if (parentFont_) CMParentFontChanged();
        if (parentColor_) CMParentColorChanged();
        // Qt hides a widget when it is reparented, so the visible flag is applied again. An
        // unparented control's widget is not shown by SetVisible either.
        impl_->widget->setVisible(visible_);
    }
    // Positions are relative to the parent's client origin, so they must be applied again after
    // any change of parent.
    ApplyGeometry();
    // Re-evaluates the tooltip, which may come from the new parent's ShowHint.
    SetShowHint(showHint_);
    if (parent_ && align_ != alNone) parent_->AlignControls();
}

void TControl::SetParentComponent(TComponent* parent) {
    // Only window controls can be parents; any other component is ignored.
    if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

// Example: with a parent ClientOrigin of (2,2), Left 10 and Top 5 put the widget at (12,7).
// Negative sizes reach Qt as 0 while the fields keep their values.
void TControl::ApplyGeometry() {
    TPoint o = parent_ ? parent_->ClientOrigin() : Point(0, 0);
    if (parent_) {
        impl_->widget->setGeometry(left_ + o.X, top_ + o.Y, std::max(0, width_), std::max(0, height_));
    } else {
        impl_->widget->resize(std::max(0, width_), std::max(0, height_));
        impl_->widget->move(left_, top_);
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // The size test runs before the fields change; a pure move skips scroll-bar layout, alignment
    // and Resize.
    bool sized = width != width_ || height != height_;
    if (!sized && left == left_ && top == top_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyGeometry();
    if (sized) {
        if (auto* wc = dynamic_cast<TWinControl*>(this)) {
            wc->LayoutScrollBars();
            wc->AlignControls();
        }
        Resize();
    }
    // An aligned child that moves or resizes makes its parent realign. The aligning_ guard stops
    // this from recursing when AlignControls itself calls SetBounds.
    if (parent_ && align_ != alNone) parent_->AlignControls();
}

// Client coordinates exclude the frame, so ClientOrigin is added before Qt maps to the screen.
// ScreenToClient subtracts it after mapping back.
TPoint TControl::ClientToScreen(TPoint p) const {
    TPoint o = ClientOrigin();
    QPoint g = impl_->widget->mapToGlobal(QPoint(p.X + o.X, p.Y + o.Y));
    return Point(g.x(), g.y());
}

TPoint TControl::ScreenToClient(TPoint p) const {
    TPoint o = ClientOrigin();
    QPoint l = impl_->widget->mapFromGlobal(QPoint(p.X, p.Y));
    return Point(l.x() - o.X, l.y() - o.Y);
}

TPoint TControl::ClientToParent(TPoint p) const {
    TPoint o = ClientOrigin();
    return Point(p.X + o.X + left_, p.Y + o.Y + top_);
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (parent_) parent_->AlignControls();
}

void TControl::SetVisible(bool value) {
    if (value == visible_) return;
    visible_ = value;
    if (parent_) impl_->widget->setVisible(value);
    CMVisibleChanged();
    if (parent_ && align_ != alNone) parent_->AlignControls();
}

// Every control up the parent chain must have its visible flag set; at the top, the widget's own
// visibility decides.
bool TControl::Showing() const {
    if (!visible_) return false;
    if (parent_) return parent_->Showing();
    return impl_->widget->isVisible();
}

void TControl::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    impl_->widget->setEnabled(value);
    CMEnabledChanged();
}

void TControl::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    CMTextChanged();
}

void TControl::FontChanged() {
    // A change that did not come from CMParentFontChanged means the control now has its own font,
    // so it stops following the parent.
    if (!settingParentFont_) parentFont_ = false;
    impl_->widget->setFont(qtconv::ToQFont(font_));
    CMFontChanged();
}

void TControl::SetParentFont(bool value) {
    parentFont_ = value;
    if (value && parent_) CMParentFontChanged();
}

void TControl::SetColor(TColor color) {
    // Any explicit colour, even the current one, ends inheriting from the parent.
    parentColor_ = false;
    if (color == color_) return;
    color_ = color;
    CMColorChanged();
}

void TControl::SetParentColor(bool value) {
    parentColor_ = value;
    if (value && parent_) CMParentColorChanged();
}

void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    SetShowHint(showHint_);
}

void TControl::SetShowHint(bool value) {
    showHint_ = value;
    bool effective = value;
    // With parentShowHint_ set and a parent present, the parent's ShowHint replaces this control's
    // own value. An empty tooltip turns the hint off.
    if (parentShowHint_ && parent_) effective = parent_->ShowHint();
    impl_->widget->setToolTip(effective ? qtconv::ToQString(hint_) : QString());
}

void TControl::SetParentShowHint(bool value) {
    parentShowHint_ = value;
    SetShowHint(showHint_);
}

void TControl::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    // Unsetting lets the widget take its parent's cursor.
    if (cursor == crDefault) {
        impl_->widget->unsetCursor();
    } else {
        impl_->widget->setCursor(qtconv::CursorShape(cursor));
    }
}

void TControl::Invalidate() { impl_->widget->update(); }

void TControl::InvalidateRect(const TRect& rect) {
    TPoint o = ClientOrigin();
    TRect r = rect;
    // The rectangle is in client coordinates and is shifted by the frame into widget coordinates.
    OffsetRect(r, o.X, o.Y);
    if (!r.IsEmpty()) impl_->widget->update(qtconv::ToQRect(r));
}

void TControl::Update() {
    QWidget* top = impl_->widget->window();
    // Delivers the window's pending repaint requests now, so invalidated areas are painted before
    // this returns. A hidden window is left alone.
    if (top && top->isVisible()) QCoreApplication::sendPostedEvents(top, QEvent::UpdateRequest);
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

bool TControl::MouseCapture() const {
    return capturing_ || QWidget::mouseGrabber() == impl_->widget;
}

void TControl::SetMouseCapture(bool value) {
    if (value) {
        // The flag is kept even when a hidden widget cannot grab, so MouseCapture still reports
        // true.
        if (impl_->widget->isVisible()) impl_->widget->grabMouse();
        capturing_ = true;
    } else {
        if (QWidget::mouseGrabber() == impl_->widget) impl_->widget->releaseMouse();
        capturing_ = false;
    }
}

void TControl::BringToFront() {
    impl_->widget->raise();
    if (parent_) {
        // controls_ is kept in stacking order; that order is also the order of AlignControls and
        // DialogChar.
        auto& v = parent_->controls_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        v.push_back(this);
    }
}

void TControl::SendToBack() {
    impl_->widget->lower();
    if (parent_) {
        auto& v = parent_->controls_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        v.insert(v.begin(), this);
    }
}

void TControl::Click() {
    if (OnClick) OnClick(*this);
}

bool TControl::DialogChar(char) { return false; }

// "&&" stands for a literal ampersand and is skipped; the first single '&' marks the key. In "Save
// && &Exit", the pair at 5–6 is passed over and '&' at 8 makes 'e' or 'E' match. A key of 0 and a
// trailing '&' never match.
bool IsAccel(char key, const std::string& caption) {
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return key != 0 && lower(caption[i + 1]) == lower(key);
    }
    return false;
}

TWinControl* TopLevelControl(TControl& control) {
    TControl* c = &control;
    while (c->Parent()) c = c->Parent();
    // Gives nullptr when the root is not a window control, such as an unparented graphic control.
    return dynamic_cast<TWinControl*>(c);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(*this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(*this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(*this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    // The handler must set handled itself; with no handler the wheel event counts as unhandled.
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(*this, shift, wheelDelta, mousePos, handled);
    return handled;
}

void TControl::Resize() {
    if (OnResize) OnResize(*this);
}

void TControl::CMEnabledChanged() { Invalidate(); }
void TControl::CMVisibleChanged() {}
void TControl::CMFontChanged() { Invalidate(); }
void TControl::CMColorChanged() { Invalidate(); }
void TControl::CMTextChanged() { Invalidate(); }
void TControl::CMMouseEnter() {}
void TControl::CMMouseLeave() {}

void TControl::CMParentFontChanged() {
    if (!parentFont_ || !parent_) return;
    // The flag tells FontChanged that the change is inherited, so it leaves parentFont_ set.
    settingParentFont_ = true;
    font_.Assign(parent_->Font());
    settingParentFont_ = false;
}

void TControl::CMParentColorChanged() {
    if (!parentColor_ || !parent_) return;
    // Unlike SetColor, this keeps parentColor_ and repaints only when the colour really changes.
    if (color_ != parent_->Color()) {
        color_ = parent_->Color();
        CMColorChanged();
    }
}

void TControl::PaintControl(TCanvas&) { Paint(); }

// --- TWinControl ---

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
    // No focus until SetTabStop asks for it. The opaque-paint attribute matches PaintControl,
    // which fills the whole client area unless TransparentBackground.
    impl_->widget->setFocusPolicy(Qt::NoFocus);
    impl_->widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

TWinControl::~TWinControl() {
    MarkDestroying();
    impl_->widget->Detach();
    while (!controls_.empty()) delete controls_.back();
}

void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    // Only window controls take part in tab order, in insertion order.
    if (auto* w = dynamic_cast<TWinControl*>(control)) tabList_.push_back(w);
}

void TWinControl::RemoveControl(TControl* control) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), control), tabList_.end());
    // Repaints the area the child covered unless this control is being destroyed.
    if (!Destroying()) InvalidateRect(control->BoundsRect());
}

bool TWinControl::ContainsControl(const TControl* control) const {
    // The walk starts at control itself, so a control contains itself.
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

int TWinControl::ClientWidth() const {
    // Example: Width 100, frame 2 and a vertical bar give 100 − 4 − 16 = 80. The result never goes
    // below 0.
    int w = Width() - 2 * frameWidth_ - (scrollShown_[sbVertical] ? kScrollBarSize : 0);
    return std::max(0, w);
}

int TWinControl::ClientHeight() const {
    int h = Height() - 2 * frameWidth_ - (scrollShown_[sbHorizontal] ? kScrollBarSize : 0);
    return std::max(0, h);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
}

int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    const auto& list = Parent()->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
    if (!Parent()) return;
    auto& list = Parent()->tabList_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Example: with three other entries, order 10 becomes 3, the end. The whole Qt focus chain is
    // then rebuilt from the list.
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
    for (size_t i = 1; i < list.size(); ++i)
        QWidget::setTabOrder(TControlBridge::Widget(*list[i - 1]), TControlBridge::Widget(*list[i]));
}

void TWinControl::SetTabStop(bool value) {
    tabStop_ = value;
    impl_->widget->setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
}

bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    // Every control up the chain must be visible and enabled before Showing is asked.
    return Showing();
}

void TWinControl::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    QWidget* top = impl_->widget->window();
    // An inactive but visible window is activated first so the focus request lands.
    if (top && top->isVisible() && !top->isActiveWindow()) top->activateWindow();
    impl_->widget->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const { return impl_->widget->hasFocus(); }

void TWinControl::SetScrollInfo(TScrollBarKind kind, const TScrollInfo& info, bool redraw) {
    TScrollInfo i = info;
    // Example: Min 0, Max 99 and Page 10 give maxPos 90, so a Pos of 95 becomes 90.
    int maxPos = std::max(i.Min, i.Max - std::max(i.Page - 1, 0));
    i.Pos = std::clamp(i.Pos, i.Min, maxPos);
    scroll_[kind] = i;
    // The bar shows only when the range is non-empty and a page does not cover all of it. With Min
    // 0 and Max 99, a Page of 100 hides it; a Page of 0 shows it.
    bool shown = i.Max > i.Min && (i.Page == 0 || i.Page <= i.Max - i.Min);
    bool relayout = shown != scrollShown_[kind];
    scrollShown_[kind] = shown;
    QScrollBar*& bar = impl_->bars[kind];
    // The bar is made once, on first need, and is then only hidden or shown.
    if (shown && !bar) {
        bar = new QScrollBar(kind == sbVertical ? Qt::Vertical : Qt::Horizontal, impl_->widget);
        bar->setFocusPolicy(Qt::NoFocus);
        QScrollBar* b = bar;
        // Maps slider actions to scroll codes. Any other action, such as a move, gives scTrack
        // while the thumb is held and scPosition otherwise.
        auto code = [b](int action) {
            switch (action) {
                case QAbstractSlider::SliderSingleStepAdd: return scLineDown;
                case QAbstractSlider::SliderSingleStepSub: return scLineUp;
                case QAbstractSlider::SliderPageStepAdd: return scPageDown;
                case QAbstractSlider::SliderPageStepSub: return scPageUp;
                case QAbstractSlider::SliderToMinimum: return scTop;
                case QAbstractSlider::SliderToMaximum: return scBottom;
                default: return b->isSliderDown() ? scTrack : scPosition;
            }
        };
        QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this, kind, b, code](int action) {
            TScrollCode c = code(action);
            int pos = b->sliderPosition();
            scroll_[kind].TrackPos = pos;
            RunGuarded([&] { ScrollEvent(kind, c, pos); });
            // The bar shows what the control set, not where the input would have moved it; a dragged thumb
            // follows the mouse.
            if (c != scTrack && impl_->bars[kind]) b->setSliderPosition(scroll_[kind].Pos);
        });
        // Releasing the thumb sends scPosition and then scEndScroll with the final position.
        QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [this, kind, b] {
            int pos = b->sliderPosition();
            RunGuarded([&] { ScrollEvent(kind, scPosition, pos); });
            RunGuarded([&] { ScrollEvent(kind, scEndScroll, pos); });
            if (impl_->bars[kind]) b->setSliderPosition(scroll_[kind].Pos);
        });
    }
    if (bar) {
        // Signals from the bar are blocked while the control's values are pushed into it.
        QSignalBlocker block(bar);
        bar->setRange(i.Min, maxPos);
        bar->setPageStep(std::max(1, i.Page));
        bar->setSingleStep(1);
        bar->setValue(i.Pos);
        bar->setVisible(shown);
        if (redraw) bar->update();
    }
    // Showing or hiding a bar changes the client size, so bars, aligned children and Resize are
    // updated.
    if (relayout) {
        LayoutScrollBars();
        AlignControls();
        Resize();
    }
}

TScrollInfo TWinControl::GetScrollInfo(TScrollBarKind kind) const { return scroll_[kind]; }

bool TWinControl::ScrollBarVisible(TScrollBarKind kind) const { return scrollShown_[kind]; }

void TWinControl::LayoutScrollBars() {
    int f = frameWidth_;
    bool v = scrollShown_[sbVertical], h = scrollShown_[sbHorizontal];
    if (QScrollBar* bar = impl_->bars[sbVertical]) {
        // The vertical bar sits inside the right frame and stops short of the horizontal bar. With
        // Width 200, Height 100, frame 2 and both bars shown, it is at (182,2) with height 80.
        bar->setGeometry(Width() - f - kScrollBarSize, f, kScrollBarSize,
                         std::max(0, Height() - 2 * f - (h ? kScrollBarSize : 0)));
        bar->setVisible(v);
    }
    if (QScrollBar* bar = impl_->bars[sbHorizontal]) {
        bar->setGeometry(f, Height() - f - kScrollBarSize, std::max(0, Width() - 2 * f - (v ? kScrollBarSize : 0)),
                         kScrollBarSize);
        bar->setVisible(h);
    }
}

void TWinControl::ScrollWindow(int dx, int dy, const TRect* scrollRect) {
    // Only the given rectangle, clipped to the client area, scrolls, and children stay put.
    // Without one, the whole client area scrolls and every child moves by dx, dy.
    if (scrollRect) {
        TRect r = *scrollRect;
        TRect client = ClientRect();
        IntersectRect(r, r, client);
        OffsetRect(r, frameWidth_, frameWidth_);
        if (!r.IsEmpty()) impl_->widget->scroll(dx, dy, qtconv::ToQRect(r));
    } else {
        // The client area only: the frame and the scroll bars stay.
        TRect r = ClientRect();
        OffsetRect(r, frameWidth_, frameWidth_);
        impl_->widget->scroll(dx, dy, qtconv::ToQRect(r));
        for (TControl* c : controls_) c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    }
}

void TWinControl::ScrollEvent(TScrollBarKind, TScrollCode, int) {}

void TWinControl::AlignControls() {
    // Child SetBounds calls come back here through TControl::SetBounds; the flag stops that
    // re-entry.
    if (aligning_) return;
    aligning_ = true;
    TRect r = ClientRect();
    auto place = [&](TAlign which) {
        for (TControl* c : controls_) {
            if (c->Align() != which || !c->Visible()) continue;
            switch (which) {
                case alTop:
                    c->SetBounds(r.Left, r.Top, r.Width(), c->Height());
                    r.Top += c->Height();
                    break;
                case alBottom:
                    c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
                    r.Bottom -= c->Height();
                    break;
                case alLeft:
                    c->SetBounds(r.Left, r.Top, c->Width(), r.Height());
                    r.Left += c->Width();
                    break;
                case alRight:
                    c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height());
                    r.Right -= c->Width();
                    break;
                case alClient:
                    c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
                    break;
                default: break;
            }
        }
    };
    try {
        // Edges are filled first, in the order top, bottom, left, right, each narrowing r.
        // alClient takes what is left. In a 200 × 100 client, a 20-high top child leaves 200 × 80;
        // a 50-wide left child then leaves 150 × 80 for alClient.
        place(alTop);
        place(alBottom);
        place(alLeft);
        place(alRight);
        place(alClient);
    } catch (...) {
        // The flag is cleared on the exception path too, or alignment would stay off for good.
        aligning_ = false;
        throw;
    }
    aligning_ = false;
}

bool TWinControl::DialogChar(char key) {
    // A copy: a click may add or remove controls.
    std::vector<TControl*> children = controls_;
    for (TControl* c : children) {
        // Skips children that an earlier child's handling removed. The loop stops at the first
        // child that takes the key.
        if (std::find(controls_.begin(), controls_.end(), c) == controls_.end()) continue;
        if (c->DialogChar(key)) return true;
    }
    return false;
}

void TWinControl::KeyDown(TKey& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(*this, key, shift);
}

void TWinControl::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(*this, key);
}

void TWinControl::KeyUp(TKey& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(*this, key, shift);
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(*this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(*this);
}

void TWinControl::CMFontChanged() {
    TControl::CMFontChanged();
    // Children that inherit the font or colour follow this change.
    for (TControl* c : controls_) c->CMParentFontChanged();
}

void TWinControl::CMColorChanged() {
    TControl::CMColorChanged();
    for (TControl* c : controls_) c->CMParentColorChanged();
}

void TWinControl::CMEnabledChanged() { TControl::CMEnabledChanged(); }

void TWinControl::SetFrameWidth(int width) {
    // A negative width is treated as 0. Children are placed again because the client origin moves
    // with the frame.
    frameWidth_ = std::max(0, width);
    LayoutScrollBars();
    for (TControl* c : controls_) c->ApplyGeometry();
    Invalidate();
}

void TWinControl::PaintFrame(TCanvas& canvas) {
    TRect r = Rect(0, 0, Width(), Height());
    // A frame of 2 or more is drawn as a sunken edge; a frame of 1 is drawn as a one-pixel
    // clWindowFrame rectangle.
    if (frameWidth_ >= 2) {
        DrawEdge(canvas, r, EDGE_SUNKEN, BF_RECT);
    } else if (frameWidth_ == 1) {
        canvas.Brush().SetColor(clWindowFrame);
        canvas.FrameRect(r);
    }
}

void TWinControl::PaintControl(TCanvas& canvas) {
    // Drawn in widget coordinates before the clip and origin move to the client area.
    if (frameWidth_ > 0) PaintFrame(canvas);
    if (scrollShown_[sbVertical] && scrollShown_[sbHorizontal]) {
        // The square between two scroll bars.
        canvas.Brush().SetColor(clBtnFace);
        canvas.Brush().SetStyle(bsSolid);
        canvas.FillRect(Rect(Width() - frameWidth_ - kScrollBarSize, Height() - frameWidth_ - kScrollBarSize,
                             Width() - frameWidth_, Height() - frameWidth_));
    }
    // The rest paints in client coordinates, clipped to the client area.
    TRect client = ClientRect();
    OffsetRect(client, frameWidth_, frameWidth_);
    // The clip is set only when the canvas has a painter.
    if (QPainter* p = TCanvasBridge::Painter(canvas)) p->setClipRect(qtconv::ToQRect(client));
    TCanvasBridge::SetOrigin(canvas, ClientOrigin());
    if (!TransparentBackground()) {
        canvas.Brush().SetColor(Color());
        canvas.Brush().SetStyle(bsSolid);
        canvas.FillRect(ClientRect());
    }
    Paint();
}

// --- TCustomControl, TGraphicControl ---

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {
    impl_->widget->setFocusPolicy(Qt::NoFocus);
    // Qt draws no background for this widget, so only what Paint draws covers the parent.
    impl_->widget->setAttribute(Qt::WA_NoSystemBackground, true);
}

void TGraphicControl::PaintControl(TCanvas&) { Paint(); }

}  // namespace velmora
