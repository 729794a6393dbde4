/*
 * Font, brush and pen setters store a value and report the change only when it differs, so
 * repeated assignments report nothing. TFont reports through Changed, brush and pen through
 * OnChange. Brush and pen Assign copy every attribute and report once without comparing.
 */
#include "framework/window/graphics.h"

#include <cmath>

#include "qt/qt_convert.h"

namespace velmora {

void TFont::Assign(const TFont& other) {
    // Self-assignment returns before Changed, so it reports nothing.
    if (this == &other) return;
    name_ = other.name_;
    height_ = other.height_;
    style_ = other.style_;
    color_ = other.color_;
    pitch_ = other.pitch_;
    charset_ = other.charset_;
    Changed();
}

void TFont::SetName(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    Changed();
}

void TFont::SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    Changed();
}

int TFont::Size() const {
    // Converts the pixel height to points, so a negative height gives a positive size: height -16
    // at 96 pixels per inch gives -lround(-16*72/96) = 12.
    return -static_cast<int>(std::lround(height_ * 72.0 / PixelsPerInch()));
}

void TFont::SetSize(int points) {
    // The inverse of Size, rounded: 9 points at 96 pixels per inch gives height -lround(9*96/72.0)
    // = -12.
    SetHeight(-static_cast<int>(std::lround(points * PixelsPerInch() / 72.0)));
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

void TFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
    if (pitch == pitch_) return;
    pitch_ = pitch;
    Changed();
}

void TFont::SetCharset(int charset) {
    if (charset == charset_) return;
    charset_ = charset;
    Changed();
}

bool TFont::operator==(const TFont& o) const {
    // Two fonts are equal when all six stored attributes match.
    return name_ == o.name_ && height_ == o.height_ && style_ == o.style_ && color_ == o.color_ &&
           pitch_ == o.pitch_ && charset_ == o.charset_;
}

std::string TFont::ResolvedFamily() const { return qtconv::ResolveFamily(name_); }

int TFont::PixelSize() const { return qtconv::PixelSizeOf(*this); }

void TBrush::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    if (OnChange) OnChange(*this);
}

void TBrush::SetStyle(TBrushStyle style) {
    if (style == style_) return;
    style_ = style;
    if (OnChange) OnChange(*this);
}

void TBrush::Assign(const TBrush& other) {
    // Unlike the setters, there is no equality check, so OnChange fires even when nothing differs.
    color_ = other.color_;
    style_ = other.style_;
    if (OnChange) OnChange(*this);
}

void TPen::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    if (OnChange) OnChange(*this);
}

void TPen::SetWidth(int width) {
    if (width == width_) return;
    width_ = width;
    if (OnChange) OnChange(*this);
}

void TPen::SetStyle(TPenStyle style) {
    if (style == style_) return;
    style_ = style;
    if (OnChange) OnChange(*this);
}

void TPen::SetMode(TPenMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    if (OnChange) OnChange(*this);
}

void TPen::Assign(const TPen& other) {
    color_ = other.color_;
    width_ = other.width_;
    style_ = other.style_;
    mode_ = other.mode_;
    if (OnChange) OnChange(*this);
}

}  // namespace velmora
