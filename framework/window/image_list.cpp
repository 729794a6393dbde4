/*
 * Stores the list's images as ARGB32 QImages in a private Impl, slicing each added bitmap into
 * width_-wide tiles in which the pixels picked as transparent get alpha 0 and all others full
 * alpha. Add and AddMasked differ only in the predicate they pass to AddImages, and every change
 * to the vector goes through Changed, which fires OnChange. Draw composes one tile into a
 * temporary TBitmap, either as it is or as a two-colour embossed shape, and copies it onto the
 * canvas; GetBitmap reuses Draw on a freshly filled bitmap.
 */
#include "framework/window/image_list.h"

#include <QImage>
#include <QPainter>

#include "qt/bitmap_impl.h"
#include "qt/qt_convert.h"

namespace velmora {

struct TImageList::Impl {
    std::vector<QImage> images;  // ARGB32, alpha 0 where transparent
};

TImageList::TImageList(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>()) {}

TImageList::~TImageList() = default;

void TImageList::SetWidth(int value) {
    // Zero, negative or unchanged sizes are ignored; a new size drops every stored image and fires
    // OnChange through Clear.
    if (value == width_ || value <= 0) return;
    width_ = value;
    Clear();
}

void TImageList::SetHeight(int value) {
    if (value == height_ || value <= 0) return;
    height_ = value;
    Clear();
}

int TImageList::Count() const { return static_cast<int>(impl_->images.size()); }

void TImageList::Changed() {
    if (OnChange) OnChange(*this);
}

namespace {

// Splits a picture into list-sized images; transparent(x, y) says which pixels are left out.
template <class F>
int AddImages(std::vector<QImage>& images, const QImage& source, int width, int height, F transparent) {
    if (source.isNull()) return -1;
    int first = static_cast<int>(images.size());
    // A source narrower than one tile still yields one image; e.g. a 40-pixel-wide source with
    // width 16 gives 2 images and drops its last 8 columns, while a 10-wide one gives 1 image with
    // transparent columns on the right.
    int count = std::max(1, source.width() / width);
    for (int n = 0; n < count; ++n) {
        QImage img(width, height, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        for (int y = 0; y < height && y < source.height(); ++y) {
            // Both bounds keep reads inside the source when it is smaller than the tile; pixels it
            // doesn't cover stay transparent.
            for (int x = 0; x < width && n * width + x < source.width(); ++x) {
                int sx = n * width + x;
                if (transparent(sx, y)) continue;
                // Forcing the alpha byte to 0xFF makes every kept pixel fully opaque, whatever
                // alpha the source had.
                img.setPixel(x, y, source.pixel(sx, y) | 0xFF000000u);
            }
        }
        images.push_back(img);
    }
    // The index of the first new image is the count before adding.
    return first;
}

}  // namespace

int TImageList::Add(const TBitmap& bitmap, const TBitmap* mask) {
    const QImage& src = TBitmapBridge::Image(bitmap);
    const QImage* m = mask ? &TBitmapBridge::Image(*mask) : nullptr;
    int r = AddImages(impl_->images, src, width_, height_, [&](int x, int y) {
        // Without a mask, or outside the mask's area, pixels stay opaque; the mask is read at
        // source coordinates, so one wide mask covers every tile of a wide bitmap.
        if (!m || x >= m->width() || y >= m->height()) return false;
        return (m->pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    });
    Changed();
    return r;
}

int TImageList::AddMasked(const TBitmap& bitmap, TColor maskColor) {
    const QImage& src = TBitmapBridge::Image(bitmap);
    // clDefault takes the colour of the bottom-left pixel, or white for an empty bitmap.
    if (maskColor == clDefault) maskColor = bitmap.Empty() ? clWhite : bitmap.Pixel(0, bitmap.Height() - 1);
    // Only the RGB bits are compared; alpha is masked off on both sides.
    QRgb key = qtconv::ToQColor(maskColor).rgb() & 0xFFFFFF;
    int r = AddImages(impl_->images, src, width_, height_,
                      [&](int x, int y) { return (src.pixel(x, y) & 0xFFFFFF) == key; });
    Changed();
    return r;
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    impl_->images.erase(impl_->images.begin() + index);
    Changed();
}

void TImageList::Clear() {
    impl_->images.clear();
    Changed();
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) const {
    if (index < 0 || index >= Count()) return;
    const QImage& img = impl_->images[static_cast<size_t>(index)];
    TBitmap picture(width_, height_);
    QImage& target = TBitmapBridge::Image(picture);
    // The picture's image is replaced by a transparent premultiplied one, so pixels the image
    // doesn't cover carry no colour.
    target = QImage(width_, height_, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    if (enabled) {
        QPainter p(&target);
        p.drawImage(0, 0, img);
    } else {
        // The classic disabled look: the shape in the highlight colour one pixel down-right, then in the shadow
        // colour.
        QImage shape(width_, height_, QImage::Format_ARGB32);
        shape.fill(Qt::transparent);
        QColor hi = qtconv::ToQColor(clBtnHighlight), sh = qtconv::ToQColor(clBtnShadow);
        for (int j = 0; j < height_; ++j)
            for (int i = 0; i < width_; ++i) {
                QRgb px = img.pixel(i, j);
                if (qAlpha(px) == 0) continue;
                // Dark pixels make the shape; light ones drop out as on a monochrome copy.
                if (qGray(px) < 0xC0) shape.setPixel(i, j, 0xFF000000u);
            }
        QPainter p(&target);
        for (int pass = 0; pass < 2; ++pass) {
            QImage tinted = shape;
            QColor c = pass == 0 ? hi : sh;
            for (int j = 0; j < height_; ++j)
                for (int i = 0; i < width_; ++i)
                    if (qAlpha(tinted.pixel(i, j)) != 0) tinted.setPixel(i, j, c.rgb() | 0xFF000000u);
            // Pass 0 draws the highlight copy offset by (1, 1), pass 1 the shadow copy at (0, 0)
            // over it, so the highlight shows only along the lower-right fringe.
            p.drawImage(pass == 0 ? 1 : 0, pass == 0 ? 1 : 0, tinted);
        }
    }
    // The canvas's copy mode is saved and put back so the caller's setting survives the SRCCOPY
    // copy.
    TCopyMode keep = canvas.CopyMode();
    canvas.SetCopyMode(SRCCOPY);
    canvas.CopyBitmap(Bounds(x, y, width_, height_), picture, Rect(0, 0, width_, height_), SRCCOPY);
    canvas.SetCopyMode(keep);
}

void TImageList::GetBitmap(int index, TBitmap& bitmap, TColor background) const {
    // Resizing first makes the bitmap match the list's tile size whatever it held before.
    bitmap.SetSize(width_, height_);
    bitmap.Canvas().Brush().SetColor(background);
    bitmap.Canvas().Brush().SetStyle(bsSolid);
    bitmap.Canvas().FillRect(Rect(0, 0, width_, height_));
    Draw(bitmap.Canvas(), 0, 0, index, true);
}

}  // namespace velmora
