// Private to the window layer: conversions between the layer's plain types and Qt's (colours, rectangles, ANSI
// text, fonts, keys, shift states, cursors).
#pragma once

#include <QColor>
#include <QFont>
#include <QKeyEvent>
#include <QRect>
#include <QString>
#include <string>

#include "framework/window/colors.h"
#include "framework/window/graphics.h"
#include "framework/window/types.h"

namespace velmora {

namespace qtconv {

QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
inline QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
inline TRect FromQRect(const QRect& r) { return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }
// The window text (in the page in use, WindowTextPage) to Qt and back. FromQString gives a character the page
// lacks as '?', for text that is only looked at (a key's name); FromQStringHeld raises ETextNotInCodePage
// instead, for text that is kept. FirstUnheld: the first character of text the page lacks, 0 when none.
QString ToQString(const std::string& ansi);
std::string FromQString(const QString& text);
std::string FromQStringHeld(const QString& text);
char32_t FirstUnheld(const QString& text);
// Drops what was derived from the page in use (its reverse table); called when the page changes.
void TextPageChanged();
// The Qt font a TFont resolves to (family mapped, pixel size, style, no antialiasing for stable pictures).
QFont ToQFont(const TFont& font);
std::string ResolveFamily(const std::string& name);
int PixelSizeOf(const TFont& font);
// The virtual key of a key event (0 when it has none).
TKey VirtualKey(const QKeyEvent& event);
TShiftState ShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
Qt::CursorShape CursorShape(TCursor cursor);

}  // namespace qtconv

}  // namespace velmora
