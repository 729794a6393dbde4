/*
 * Implements the tooltip-style hint window and the screen and pointer helpers declared in the
 * header. A caller sizes the window with CalcHintRect, which also records the word-wrap mode, then
 * shows it with ActivateHint and hides it with ReleaseHandle. Paint draws the stored text with the
 * same flags CalcHintRect measured with, so the text fits the measured rectangle.
 */
#include "framework/window/hint_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "qt/control_widget.h"

namespace velmora {

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    ControlWidget* w = TControlBridge::Widget(*this);
    // Qt::ToolTip gives a frameless top-level popup that stays above other windows; with
    // WA_ShowWithoutActivating, showing it does not take the focus from the active window.
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    w->setFocusPolicy(Qt::NoFocus);
    SetColor(clInfoBk);
    Font().SetColor(clInfoText);
    SetVisible(false);
}

THintWindow::~THintWindow() = default;

unsigned THintWindow::TextFlags() const {
    return DT_LEFT | DT_NOPREFIX | (wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE);
}

TRect THintWindow::CalcHintRect(int maxWidth, const std::string& text, bool wordWrap) {
    wordWrap_ = wordWrap;
    TCanvas& c = Canvas();
    c.Font().Assign(Font());
    // The 6 pixels are the 1-pixel border plus 2 pixels of padding on each side; std::max keeps
    // the layout width at least 1 for tiny maxWidth. With DT_CALCRECT, DrawText only widens or
    // heightens r to the text's extent.
    TRect r = Rect(0, 0, std::max(1, maxWidth - 6), 0);
    c.DrawText(text, r, TextFlags() | DT_CALCRECT);
    // Adds the frame and padding back, e.g. text measuring 50 x 13 gives a 56 x 17 rectangle at
    // the origin.
    return Rect(0, 0, r.Width() + 6, r.Height() + 4);
}

void THintWindow::ActivateHint(const TRect& rect, const std::string& text) {
    text_ = text;
    active_ = true;
    SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    SetVisible(true);
    TControlBridge::Widget(*this)->raise();
    Invalidate();
}

void THintWindow::ReleaseHandle() {
    // Calls after the first, while already hidden, do nothing.
    if (!active_) return;
    active_ = false;
    SetVisible(false);
}

void THintWindow::Paint() {
    TCanvas& c = Canvas();
    TRect r = Rect(0, 0, Width(), Height());
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(clBlack);
    c.FrameRect(r);
    // The text starts 2 pixels in from each edge, inside the allowance CalcHintRect added.
    InflateRect(r, -2, -2);
    c.Font().Assign(Font());
    // A clear brush keeps the background behind the text; the solid style is restored for later
    // drawing.
    c.Brush().SetStyle(bsClear);
    c.DrawText(text_, r, TextFlags());
    c.Brush().SetStyle(bsSolid);
}

int TScreen::Width() const {
    QScreen* s = QGuiApplication::primaryScreen();
    // Falls back to 1024 (and 768 for the height) when Qt reports no primary screen.
    return s ? s->geometry().width() : 1024;
}

int TScreen::Height() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 768;
}

TScreen& Screen() {
    static TScreen screen;
    return screen;
}

TPoint CursorPos() {
    QPoint p = QCursor::pos();
    return Point(p.x(), p.y());
}

}  // namespace velmora
