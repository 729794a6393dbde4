/*
 * Draws lines, shapes, text, bitmaps and 3-D edges with Qt, either through a painter lent by a
 * paint event or onto a bitmap's own image. TCanvasBridge binds that painter and its origin, or
 * the image, into the canvas's Impl. Each drawing call opens a PaintScope from the canvas's
 * current state: pen, brush, font, copy mode, pen position and clip rectangle. Classic pen and
 * copy modes become Qt composition modes on a painter. Into a bitmap, copy modes are computed
 * pixel by pixel. DrawEdge and Frame3D build borders out of one-pixel FillRect strips in the
 * canvas brush, which they restore afterwards.
 */
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "framework/window/bitmap.h"
#include "framework/window/graphics.h"
#include "framework/window/text_layout.h"
#include "qt/bitmap_impl.h"
#include "qt/control_widget.h"
#include "qt/qt_convert.h"

namespace velmora {

using qtconv::ToQColor;
using qtconv::ToQRect;
using qtconv::ToQString;

// When both painter and image are set, the painter wins in CanDraw, PaintScope, DrawFocusRect and
// CopyRect. Pixels reads only the image.
struct TCanvas::Impl {
    QPainter* painter = nullptr;  // borrowed from a paint event
    TPoint origin;                // canvas (0, 0) on the painter
    QImage* image = nullptr;      // a bitmap's pixels
};

// Leaves any bound image in place, so binding a null painter sends drawing back to the image.
void TCanvasBridge::Bind(TCanvas& canvas, QPainter* painter, TPoint origin) {
    canvas.impl_->painter = painter;
    canvas.impl_->origin = origin;
}

void TCanvasBridge::BindImage(TCanvas& canvas, QImage* image) { canvas.impl_->image = image; }

QPainter* TCanvasBridge::Painter(TCanvas& canvas) { return canvas.impl_->painter; }

void TCanvasBridge::SetOrigin(TCanvas& canvas, TPoint origin) { canvas.impl_->origin = origin; }

namespace {

// The device pixels per logical pixel of the painter's surface.
qreal DeviceScale(const QPainter& p) { return p.device() ? p.device()->devicePixelRatioF() : 1.0; }

// A scale of 1.5 gives true; 1.0 or 2.0 gives false.
bool FractionalScale(const QPainter& p) {
    qreal scale = DeviceScale(p);
    return scale != std::floor(scale);
}

// Fills a rectangle; one that is one pixel thick (a grid line, an edge) stays one device pixel thick at a
// fractional scale, where it would cover one or two device pixels by where it falls.
void FillLogical(QPainter& p, const QRect& r, const QBrush& brush) {
    // At an integer scale, or for a rectangle thicker than one pixel both ways, Qt's own fill
    // already lands on whole device pixels.
    if (!FractionalScale(p) || (r.width() != 1 && r.height() != 1)) {
        p.fillRect(r, brush);
        return;
    }
    // Where the rectangle falls in device pixels of this painter's frame (a widget's painter adds its offset in
    // the window on its own, after every transform).
    const qreal scale = DeviceScale(p);
    // For example, at scale 1.5 a one-pixel column at logical x 3 maps to device x 4.5. std::round
    // makes that 5, and the width is forced to 1.
    const QRectF d = (p.worldTransform() * QTransform::fromScale(scale, scale)).mapRect(QRectF(r));
    const qreal left = std::round(d.left()), top = std::round(d.top());
    // The long side rounds its far edge separately rather than scaling the length, so strips that
    // meet end to end in logical pixels also meet in device pixels.
    const qreal width = r.width() == 1 ? 1.0 : std::max<qreal>(1.0, std::round(d.right()) - left);
    const qreal height = r.height() == 1 ? 1.0 : std::max<qreal>(1.0, std::round(d.bottom()) - top);
    // Drawn in device pixels: the world transform undoes everything but the surface's own scale.
    p.save();
    // save/restore brings back the caller's transform; the brush is unaffected.
    p.setWorldTransform(QTransform::fromScale(1.0 / scale, 1.0 / scale));
    p.fillRect(QRectF(left, top, width, height), brush);
    p.restore();
}

// A painter for one drawing operation: the borrowed one (its state saved and restored) or one opened on the
// bitmap's image. Clipped to the canvas's clip rectangle.
class PaintScope {
public:
    // A borrowed painter is translated by the origin, so canvas coordinates, and the clip given in
    // them, land where the binding placed the canvas. On the borrowed painter the clip intersects
    // the paint event's clip. A painter of its own starts unclipped, so the clip replaces.
    PaintScope(QPainter* borrowed, TPoint origin, QImage* image, bool hasClip, const TRect& clip) {
        if (borrowed) {
            p_ = borrowed;
            p_->save();
            p_->translate(origin.X, origin.Y);
        } else if (image && !image->isNull()) {
            own_.emplace(image);
            p_ = &*own_;
        }
        if (p_) {
            p_->setRenderHint(QPainter::Antialiasing, false);
            // At a fractional scale (1.5) small pictures scale smoothly instead of doubling every other pixel.
            p_->setRenderHint(QPainter::SmoothPixmapTransform, FractionalScale(*p_));
            if (hasClip) p_->setClipRect(ToQRect(clip), borrowed ? Qt::IntersectClip : Qt::ReplaceClip);
        }
    }
    // A painter of its own is ended when the optional is destroyed, so only the borrowed one needs
    // its state put back.
    ~PaintScope() {
        if (p_ && !own_) p_->restore();
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    QPainter* operator->() { return p_; }
    // False when there is neither a painter nor a non-null image; every caller then returns
    // without drawing.
    explicit operator bool() const { return p_ != nullptr; }
    QPainter& Get() { return *p_; }

private:
    QPainter* p_ = nullptr;
    std::optional<QPainter> own_;
};

// pmCopy and any mode not listed draw normally. pmBlack and pmWhite are done by colour in
// PenColor, not by composition.
QPainter::CompositionMode PenComposition(TPenMode mode) {
    switch (mode) {
        case pmNot: return QPainter::RasterOp_NotDestination;
        case pmXor: return QPainter::RasterOp_SourceXorDestination;
        case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
        case pmMerge: return QPainter::RasterOp_SourceOrDestination;
        case pmMask: return QPainter::RasterOp_SourceAndDestination;
        case pmNotCopy: return QPainter::RasterOp_NotSource;
        case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
        case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
        case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
        case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
        case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
        case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
        default: return QPainter::CompositionMode_SourceOver;
    }
}

QColor PenColor(const TPen& pen) {
    if (pen.Mode() == pmBlack) return QColor(0, 0, 0);
    if (pen.Mode() == pmWhite) return QColor(255, 255, 255);
    return ToQColor(pen.Color());
}

Qt::BrushStyle BrushPattern(TBrushStyle style) {
    switch (style) {
        case bsHorizontal: return Qt::HorPattern;
        case bsVertical: return Qt::VerPattern;
        case bsFDiagonal: return Qt::BDiagPattern;
        case bsBDiagonal: return Qt::FDiagPattern;
        case bsCross: return Qt::CrossPattern;
        case bsDiagCross: return Qt::DiagCrossPattern;
        case bsClear: return Qt::NoBrush;
        default: return Qt::SolidPattern;
    }
}

// The classic raster operation applied to one pixel pair (0x00RRGGBB values); brush for MERGECOPY.
uint32_t Rop(TCopyMode mode, uint32_t src, uint32_t dst, uint32_t brush) {
    switch (mode) {
        case SRCPAINT: return src | dst;
        case SRCAND: return src & dst;
        case SRCINVERT: return src ^ dst;
        case SRCERASE: return src & ~dst;
        case NOTSRCCOPY: return ~src;
        case NOTSRCERASE: return ~(src | dst);
        case MERGECOPY: return src & brush;
        case MERGEPAINT: return ~src | dst;
        case BLACKNESS: return 0;
        case WHITENESS: return 0xFFFFFF;
        case DSTINVERT: return ~dst;
        default: return src;
    }
}

// MERGECOPY, BLACKNESS, WHITENESS and DSTINVERT are missing here because CopyRect handles them
// before drawing. SRCCOPY falls to SourceOver.
QPainter::CompositionMode RopComposition(TCopyMode mode) {
    switch (mode) {
        case SRCPAINT: return QPainter::RasterOp_SourceOrDestination;
        case SRCAND: return QPainter::RasterOp_SourceAndDestination;
        case SRCINVERT: return QPainter::RasterOp_SourceXorDestination;
        case SRCERASE: return QPainter::RasterOp_SourceAndNotDestination;
        case NOTSRCCOPY: return QPainter::RasterOp_NotSource;
        case NOTSRCERASE: return QPainter::RasterOp_NotSourceAndNotDestination;
        case MERGEPAINT: return QPainter::RasterOp_NotSourceOrDestination;
        default: return QPainter::CompositionMode_SourceOver;
    }
}

// Lines of laid-out text for DrawText.
struct TextLine {
    QString text;
    int underline = -1;  // index of the prefixed character, -1 for none
};

}  // namespace

TCanvas::TCanvas() : impl_(std::make_unique<Impl>()) {}

TCanvas::~TCanvas() = default;

bool TCanvas::CanDraw() const {
    return impl_->painter != nullptr || (impl_->image && !impl_->image->isNull());
}

// The clip is captured when the scope opens, so a SetClipRect made during an operation does not
// affect it.
#define VM_SCOPE(name) PaintScope name(impl_->painter, impl_->origin, impl_->image, hasClip_, clip_)

// The pen position moves even when nothing is drawn: clear pen, pmNop, or no painter.
void TCanvas::LineTo(int x, int y) {
    int x0 = penPos_.X, y0 = penPos_.Y;
    penPos_ = Point(x, y);
    if (pen_.Style() == psClear || pen_.Mode() == pmNop) return;
    VM_SCOPE(p);
    if (!p) return;
    p->setCompositionMode(PenComposition(pen_.Mode()));
    QColor c = PenColor(pen_);
    // A one-pixel solid line covers the start pixel but never the end pixel. A following LineTo
    // from that end therefore does not paint the shared pixel twice, which matters under pmXor.
    if (pen_.Width() <= 1 && pen_.Style() == psSolid) {
        // One pixel wide: every pixel from the start up to, not including, the end (Bresenham).
        int dx = std::abs(x - x0), dy = -std::abs(y - y0);
        int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1, err = dx + dy;
        int cx = x0, cy = y0;
        // For x0=2 and x=6 this fills x 2..5. For x0=6 and x=2 it fills min(6,3)=3 for width 4,
        // which is x 3..6. In both cases the start is included and the end left out.
        if (y0 == y) {
            if (x0 != x) FillLogical(p.Get(), QRect(std::min(x0, x + 1), y0, std::abs(x - x0), 1), c);
            return;
        }
        if (x0 == x) {
            FillLogical(p.Get(), QRect(x0, std::min(y0, y + 1), 1, std::abs(y - y0)), c);
            return;
        }
        p->setPen(c);
        // Tracing (0,0) to (2,1): dx=2, dy=-1, err=1. It draws (0,0), and both tests pass, giving
        // err=2 at (1,1). It draws (1,1), then the x step alone reaches (2,1) and the loop stops.
        while (cx != x || cy != y) {
            p->drawPoint(cx, cy);
            int e2 = 2 * err;
            if (e2 >= dy) { err += dy; cx += sx; }
            if (e2 <= dx) { err += dx; cy += sy; }
        }
        return;
    }
    // For wide or patterned pens Qt strokes the whole segment, end point included, with flat caps
    // so the line does not run half a width past either end.
    QPen qp(c, std::max(1, pen_.Width()));
    switch (pen_.Style()) {
        case psDash: qp.setStyle(Qt::DashLine); break;
        case psDot: qp.setStyle(Qt::DotLine); break;
        case psDashDot: qp.setStyle(Qt::DashDotLine); break;
        case psDashDotDot: qp.setStyle(Qt::DashDotDotLine); break;
        default: break;
    }
    qp.setCapStyle(Qt::FlatCap);
    p->setPen(qp);
    p->drawLine(x0, y0, x, y);
}

// An empty list does nothing; a single point only moves the pen position.
void TCanvas::Polyline(const std::vector<TPoint>& points) {
    if (points.empty()) return;
    MoveTo(points[0].X, points[0].Y);
    for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].X, points[i].Y);
}

// The polygon is closed by Qt. It uses a cosmetic one-device-pixel pen without the pen mode and
// leaves the pen position unchanged.
void TCanvas::Polygon(const std::vector<TPoint>& points) {
    if (points.size() < 2) return;
    VM_SCOPE(p);
    if (!p) return;
    QPolygon poly;
    for (const TPoint& pt : points) poly << QPoint(pt.X, pt.Y);
    p->setPen(pen_.Style() == psClear ? QPen(Qt::NoPen) : QPen(PenColor(pen_), 0));
    p->setBrush(brush_.Style() == bsClear ? QBrush(Qt::NoBrush)
                                          : QBrush(ToQColor(brush_.Color()), BrushPattern(brush_.Style())));
    p->drawPolygon(poly);
}

// Goes through FillLogical, so a one-pixel strip (as DrawEdge and Frame3D use) stays one device
// pixel thick at fractional scales.
void TCanvas::FillRect(const TRect& rect) {
    if (brush_.Style() == bsClear || rect.IsEmpty()) return;
    VM_SCOPE(p);
    if (!p) return;
    FillLogical(p.Get(), ToQRect(rect), QBrush(ToQColor(brush_.Color()), BrushPattern(brush_.Style())));
}

// The frame is drawn in the brush colour, not the pen, one pixel inside the exclusive right and
// bottom; the four strips overlap at the corners.
void TCanvas::FrameRect(const TRect& r) {
    if (r.IsEmpty()) return;
    VM_SCOPE(p);
    if (!p) return;
    QColor c = ToQColor(brush_.Color());
    FillLogical(p.Get(), QRect(r.Left, r.Top, r.Width(), 1), c);
    FillLogical(p.Get(), QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
    FillLogical(p.Get(), QRect(r.Left, r.Top, 1, r.Height()), c);
    FillLogical(p.Get(), QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) return;
    {
        VM_SCOPE(p);
        if (!p) return;
        if (brush_.Style() != bsClear)
            p->fillRect(QRect(left, top, right - left, bottom - top),
                        QBrush(ToQColor(brush_.Color()), BrushPattern(brush_.Style())));
    }
    if (pen_.Style() == psClear) return;
    int w = std::max(1, pen_.Width());
    TBrush keep;
    keep.Assign(brush_);
    // A pen of width w draws w nested one-pixel rings inward. For example, width 3 on (0,0,10,10)
    // gives rings 0..9, 1..8 and 2..7. The loop stops early once the rectangle is too small.
    for (int i = 0; i < w && left + i < right - i && top + i < bottom - i; ++i) {
        std::vector<TPoint> pts{{left + i, top + i}, {right - 1 - i, top + i}, {right - 1 - i, bottom - 1 - i},
                                {left + i, bottom - 1 - i}, {left + i, top + i}};
        TPen saved;
        saved.Assign(pen_);
        // Width 1 sends a solid pen down LineTo's pixel-exact path. The original pen is put back
        // after each ring, and the pen position is left at that ring's corner.
        pen_.SetWidth(1);
        MoveTo(pts[0].X, pts[0].Y);
        for (size_t k = 1; k < pts.size(); ++k) LineTo(pts[k].X, pts[k].Y);
        pen_.Assign(saved);
    }
}

// The box is shrunk by one so the outline stays inside the exclusive right and bottom. The fill is
// always solid, ignoring the brush pattern, and the pen mode is not applied.
void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    VM_SCOPE(p);
    if (!p) return;
    p->setPen(pen_.Style() == psClear ? QPen(Qt::NoPen) : QPen(PenColor(pen_), 0));
    p->setBrush(brush_.Style() == bsClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush_.Color())));
    p->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

// Reads only a bound image, in image coordinates without origin or clip. Out-of-range points, or
// no image, give clBlack.
TColor TCanvas::Pixels(int x, int y) const {
    const QImage* img = impl_->image;
    if (!img || x < 0 || y < 0 || x >= img->width() || y >= img->height()) return clBlack;
    return qtconv::FromQColor(img->pixelColor(x, y));
}

// Goes through a scope, so origin and clip apply; the pen mode does not.
void TCanvas::SetPixel(int x, int y, TColor color) {
    VM_SCOPE(p);
    if (!p) return;
    p->fillRect(QRect(x, y, 1, 1), ToQColor(color));
}

// y is the top of the text, and the baseline is y plus the ascent. The pen position advances past
// the text even when there is nothing to draw on.
void TCanvas::TextOut(int x, int y, const std::string& text) {
    QFont f = qtconv::ToQFont(font_);
    QFontMetrics fm(f);
    QString q = ToQString(text);
    int w = fm.horizontalAdvance(q);
    penPos_ = Point(x + w, y);
    VM_SCOPE(p);
    if (!p) return;
    if (brush_.Style() != bsClear) p->fillRect(QRect(x, y, w, fm.height()), ToQColor(brush_.Color()));
    p->setFont(f);
    p->setPen(ToQColor(font_.Color()));
    p->drawText(x, y + fm.ascent(), q);
}

// The rectangle both clips and is filled with the brush; the text itself starts at x, y, which may
// lie outside it. The pen position is left alone.
void TCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
    QFont f = qtconv::ToQFont(font_);
    QFontMetrics fm(f);
    VM_SCOPE(p);
    if (!p) return;
    p->setClipRect(ToQRect(rect), Qt::IntersectClip);
    if (brush_.Style() != bsClear) p->fillRect(ToQRect(rect), ToQColor(brush_.Color()));
    p->setFont(f);
    p->setPen(ToQColor(font_.Color()));
    p->drawText(x, y + fm.ascent(), ToQString(text));
}

// Lines come from LayOutText with this font's measure. The return value is the total text height,
// even when nothing is drawn.
int TCanvas::DrawText(const std::string& text, TRect& rect, unsigned flags) {
    QFont f = qtconv::ToQFont(font_);
    QFontMetrics fm(f);
    // For example, if the average char width is 7, tab stops fall every 56 pixels. With "ab" 14
    // wide, "ab\tc" puts "c" at (14/56+1)*56 = 56.
    const int tabWidth = std::max(1, 8 * fm.averageCharWidth());
    const bool expandTabs = flags & DT_EXPANDTABS;
    // Width of a line with tabs expanded to the next multiple of the tab width.
    auto measureQ = [&](const QString& s) {
        if (!expandTabs || !s.contains('\t')) return fm.horizontalAdvance(s);
        int x = 0;
        QStringList parts = s.split('\t');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            x += fm.horizontalAdvance(parts[i]);
            // A part ending exactly on a stop still jumps a full stop: 56 goes to 112.
            if (i + 1 < parts.size()) x = (x / tabWidth + 1) * tabWidth;
        }
        return x;
    };
    auto measure = [&](const std::string& s) { return measureQ(ToQString(s)); };
    std::vector<TextLine> lines;
    for (const TTextLine& line : LayOutText(text, rect.Width(), flags, measure))
        lines.push_back({ToQString(line.text), line.underline});

    const int lineHeight = fm.height();
    const int total = lineHeight * static_cast<int>(lines.size());
    // Only measures: Right and Bottom are set from the widest line and the line count, and Left
    // and Top stay put.
    if (flags & DT_CALCRECT) {
        int widest = 0;
        for (const TextLine& line : lines) widest = std::max(widest, measureQ(line.text));
        rect.Right = rect.Left + widest;
        rect.Bottom = rect.Top + total;
        return total;
    }

    int y = rect.Top;
    if (flags & DT_SINGLELINE) {
        // Vertical alignment applies only to single-line text. For example, a height of 30 and a
        // total of 14 put the top at Top+8; taller text gives a negative offset.
        if (flags & DT_VCENTER) y = rect.Top + (rect.Height() - total) / 2;
        else if (flags & DT_BOTTOM) y = rect.Bottom - total;
    }
    VM_SCOPE(p);
    if (!p) return total;
    if (!(flags & DT_NOCLIP)) p->setClipRect(ToQRect(rect), Qt::IntersectClip);
    p->setFont(f);
    QColor textColor = ToQColor(font_.Color());
    for (const TextLine& line : lines) {
        int lw = measureQ(line.text);
        int x = rect.Left;
        if (flags & DT_CENTER) x = rect.Left + (rect.Width() - lw) / 2;
        else if (flags & DT_RIGHT) x = rect.Right - lw;
        // The background covers only each line's own text, not the whole rectangle.
        if (brush_.Style() != bsClear && lw > 0) p->fillRect(QRect(x, y, lw, lineHeight), ToQColor(brush_.Color()));
        p->setPen(textColor);
        if (expandTabs && line.text.contains('\t')) {
            QStringList parts = line.text.split('\t');
            int px = 0;
            for (qsizetype i = 0; i < parts.size(); ++i) {
                p->drawText(x + px, y + fm.ascent(), parts[i]);
                px += fm.horizontalAdvance(parts[i]);
                if (i + 1 < parts.size()) px = (px / tabWidth + 1) * tabWidth;
            }
        } else {
            p->drawText(x, y + fm.ascent(), line.text);
        }
        // The underline sits one pixel below the baseline, under the prefixed character. Its x is
        // measured with tabs expanded, like the drawn text.
        if (line.underline >= 0 && line.underline < line.text.size()) {
            int ux = x + measureQ(line.text.left(line.underline));
            int uw = fm.horizontalAdvance(line.text.mid(line.underline, 1));
            p->fillRect(QRect(ux, y + fm.ascent() + 1, uw, 1), textColor);
        }
        y += lineHeight;
    }
    return total;
}

int TCanvas::TextWidth(const std::string& text) const {
    return QFontMetrics(qtconv::ToQFont(font_)).horizontalAdvance(ToQString(text));
}

// The height is the font's line height whatever the text.
int TCanvas::TextHeight(const std::string&) const { return QFontMetrics(qtconv::ToQFont(font_)).height(); }

TSize TCanvas::TextExtent(const std::string& text) const { return TSize{TextWidth(text), TextHeight(text)}; }

void TCanvas::DrawFocusRect(const TRect& r) {
    if (r.IsEmpty()) return;
    // Every other pixel of the border, inverted: drawing the frame again restores the picture.
    std::vector<QPoint> dots;
    for (int x = r.Left; x < r.Right; ++x)
        if ((x - r.Left) % 2 == 0) dots.emplace_back(x, r.Top);
    for (int y = r.Top + 1; y < r.Bottom; ++y)
        if ((y - r.Top) % 2 == 0) dots.emplace_back(r.Left, y);
    if (r.Bottom - 1 > r.Top)
        for (int x = r.Left + 1; x < r.Right; ++x)
            if ((x - r.Left + r.Bottom - 1 - r.Top) % 2 == 0) dots.emplace_back(x, r.Bottom - 1);
    if (r.Right - 1 > r.Left)
        for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
            if ((y - r.Top + r.Right - 1 - r.Left) % 2 == 0) dots.emplace_back(r.Right - 1, y);
    // Into a bitmap the RGB is inverted directly, keeping alpha, within the image and the clip.
    if (impl_->image && !impl_->painter) {
        QImage& img = *impl_->image;
        TRect lim = Rect(0, 0, img.width(), img.height());
        if (hasClip_) IntersectRect(lim, lim, clip_);
        for (const QPoint& d : dots) {
            if (d.x() >= r.Right || d.y() >= r.Bottom || !lim.Contains(Point(d.x(), d.y()))) continue;
            QRgb px = img.pixel(d);
            img.setPixel(d, qRgba(255 - qRed(px), 255 - qGreen(px), 255 - qBlue(px), qAlpha(px)));
        }
        return;
    }
    VM_SCOPE(p);
    if (!p) return;
    // NotDestination ignores the white source colour and inverts each dot.
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    for (const QPoint& d : dots)
        if (d.x() < r.Right && d.y() < r.Bottom) p->fillRect(QRect(d, QSize(1, 1)), Qt::white);
}

// A transparent bitmap drawn from a copy turns pixels matching the transparent colour's RGB fully
// clear and blends the rest over, ignoring the copy mode. Otherwise it is copied at its natural
// size in the current copy mode.
void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    if (bitmap.Empty()) return;
    if (bitmap.Transparent()) {
        QImage img = TBitmapBridge::Image(bitmap).convertToFormat(QImage::Format_ARGB32);
        QRgb key = ToQColor(bitmap.TransparentColor()).rgb() & 0xFFFFFF;
        for (int j = 0; j < img.height(); ++j) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(j));
            for (int i = 0; i < img.width(); ++i)
                if ((line[i] & 0xFFFFFF) == key) line[i] = 0;
        }
        VM_SCOPE(p);
        if (!p) return;
        p->drawImage(x, y, img);
        return;
    }
    CopyBitmap(Bounds(x, y, bitmap.Width(), bitmap.Height()), bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()),
               copyMode_);
}

// CopyRect scales the whole bitmap to the rectangle.
void TCanvas::StretchDraw(const TRect& rect, const TBitmap& bitmap) {
    CopyBitmap(rect, bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()), copyMode_);
}

// Copies only from a canvas with an image; a painter-bound source copies nothing. Mismatched sizes
// are scaled by nearest neighbour.
void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& srcRect) {
    const QImage* img = source.impl_->image;
    if (!img || img->isNull() || dest.IsEmpty() || srcRect.IsEmpty()) return;
    QImage part = img->copy(ToQRect(srcRect));
    if (part.width() != dest.Width() || part.height() != dest.Height())
        part = part.scaled(dest.Width(), dest.Height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Into a bitmap: the raster operation pixel by pixel, exactly.
    if (impl_->image && !impl_->painter) {
        QImage& dst = *impl_->image;
        TRect lim = Rect(0, 0, dst.width(), dst.height());
        if (hasClip_) IntersectRect(lim, lim, clip_);
        QImage src = part.convertToFormat(QImage::Format_ARGB32);
        uint32_t brush = static_cast<uint32_t>(ToQColor(brush_.Color()).rgb()) & 0xFFFFFF;
        // Rows and columns outside the image or the clip are skipped, so no pixel outside them is
        // written.
        for (int j = 0; j < src.height(); ++j) {
            int dy = dest.Top + j;
            if (dy < lim.Top || dy >= lim.Bottom) continue;
            const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(j));
            for (int i = 0; i < src.width(); ++i) {
                int dx = dest.Left + i;
                if (dx < lim.Left || dx >= lim.Right) continue;
                uint32_t d = dst.pixel(dx, dy) & 0xFFFFFF;
                uint32_t sp = s[i];
                // For example, a=128 with source red 255 over destination red 0 gives red
                // (255*128)/255 = 128.
                if (copyMode_ == SRCCOPY && qAlpha(sp) < 255) {
                    // A picture with transparency blends over what is there.
                    int a = qAlpha(sp);
                    int r = (qRed(sp) * a + int((d >> 16) & 0xFF) * (255 - a)) / 255;
                    int g = (qGreen(sp) * a + int((d >> 8) & 0xFF) * (255 - a)) / 255;
                    int b = (qBlue(sp) * a + int(d & 0xFF) * (255 - a)) / 255;
                    dst.setPixel(dx, dy, qRgb(r, g, b));
                    continue;
                }
                uint32_t out = Rop(copyMode_, sp & 0xFFFFFF, d, brush) & 0xFFFFFF;
                // Every pixel written by a raster operation is stored fully opaque.
                dst.setPixel(dx, dy, 0xFF000000u | out);
            }
        }
        return;
    }
    VM_SCOPE(p);
    if (!p) return;
    // MERGECOPY is done up front by ANDing each pixel with the brush colour, with alpha kept by
    // the 0xFF000000 mask. The result is then drawn with SourceOver, since RopComposition has no
    // case for it.
    if (copyMode_ == MERGECOPY) {
        QImage src = part.convertToFormat(QImage::Format_ARGB32);
        uint32_t brush = static_cast<uint32_t>(ToQColor(brush_.Color()).rgb()) | 0xFF000000u;
        for (int j = 0; j < src.height(); ++j) {
            auto* s = reinterpret_cast<QRgb*>(src.scanLine(j));
            for (int i = 0; i < src.width(); ++i) s[i] &= brush;
        }
        part = src;
    }
    // These modes ignore the source entirely and only touch the destination rectangle.
    if (copyMode_ == BLACKNESS || copyMode_ == WHITENESS) {
        p->fillRect(ToQRect(dest), copyMode_ == BLACKNESS ? Qt::black : Qt::white);
        return;
    }
    if (copyMode_ == DSTINVERT) {
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(ToQRect(dest), Qt::white);
        return;
    }
    p->setCompositionMode(RopComposition(copyMode_));
    p->drawImage(dest.Left, dest.Top, part);
}

// The mode is swapped in only for this call and restored after, so the canvas's copy mode is
// unchanged.
void TCanvas::CopyBitmap(const TRect& dest, const TBitmap& bitmap, const TRect& srcRect, TCopyMode mode) {
    TCopyMode keep = copyMode_;
    copyMode_ = mode;
    CopyRect(dest, bitmap.Canvas(), srcRect);
    copyMode_ = keep;
}

// Replaces any earlier clip rather than intersecting it. It is in canvas coordinates and applies
// to drawing calls made afterwards.
void TCanvas::SetClipRect(const TRect& rect) {
    hasClip_ = true;
    clip_ = rect;
}

void TCanvas::ResetClipRect() { hasClip_ = false; }

// Unclipped, it reports the image bounds, or a wide fixed range when drawing through a painter.
TRect TCanvas::ClipRect() const {
    if (hasClip_) return clip_;
    if (impl_->image) return Rect(0, 0, impl_->image->width(), impl_->image->height());
    return Rect(-32768, -32768, 32767, 32767);
}

// --- edges ---

void DrawEdge(TCanvas& canvas, TRect& rect, unsigned edge, unsigned flags) {
    // Each ring paints the flagged top and left sides, then the bottom and right sides, which take
    // the shared corners. It then shrinks r by one on each flagged side. A raised edge wins over a
    // sunken one in the same ring. For example, (0,0,20,10) with both rings on all sides leaves r
    // at (2,2,18,8); BF_ADJUST hands that back.
    TBrush saved;
    saved.Assign(canvas.Brush());
    canvas.Brush().SetStyle(bsSolid);
    TRect r = rect;
    auto ring = [&](TColor topLeft, TColor bottomRight) {
        if (r.IsEmpty()) return;
        canvas.Brush().SetColor(topLeft);
        if (flags & BF_TOP) canvas.FillRect(Rect(r.Left, r.Top, r.Right, r.Top + 1));
        if (flags & BF_LEFT) canvas.FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom));
        canvas.Brush().SetColor(bottomRight);
        if (flags & BF_BOTTOM) canvas.FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
        if (flags & BF_RIGHT) canvas.FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
        if (flags & BF_TOP) ++r.Top;
        if (flags & BF_LEFT) ++r.Left;
        if (flags & BF_BOTTOM) --r.Bottom;
        if (flags & BF_RIGHT) --r.Right;
    };
    // Outer ring, then inner ring, in the classic colours.
    if (edge & BDR_RAISEDOUTER) ring(cl3DLight, cl3DDkShadow);
    else if (edge & BDR_SUNKENOUTER) ring(clBtnShadow, clBtnHighlight);
    if (edge & BDR_RAISEDINNER) ring(clBtnHighlight, clBtnShadow);
    else if (edge & BDR_SUNKENINNER) ring(cl3DDkShadow, cl3DLight);
    if (flags & BF_MIDDLE) {
        canvas.Brush().SetColor(clBtnFace);
        canvas.FillRect(r);
    }
    // The caller's brush style and colour are restored, so the edge colours do not leak into later
    // drawing.
    canvas.Brush().Assign(saved);
    if (flags & BF_ADJUST) rect = r;
}

// Each pass paints top and left short of the last pixel, then right and bottom in full, so the
// bottom colour owns the top-right and bottom-left corners. The caller's rect shrinks by one per
// pass: width 2 on (0,0,10,10) leaves (2,2,8,8). Passes stop early once the rect is empty.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
    TBrush saved;
    saved.Assign(canvas.Brush());
    canvas.Brush().SetStyle(bsSolid);
    for (int i = 0; i < width && !rect.IsEmpty(); ++i) {
        const TRect& r = rect;
        canvas.Brush().SetColor(topColor);
        canvas.FillRect(Rect(r.Left, r.Top, r.Right - 1, r.Top + 1));
        canvas.FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom - 1));
        canvas.Brush().SetColor(bottomColor);
        canvas.FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
        canvas.FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
        InflateRect(rect, -1, -1);
    }
    canvas.Brush().Assign(saved);
}

}  // namespace velmora
