/*
 * Holds the pixels in a QImage inside Impl, to which the canvas is bound once at construction.
 * Each operation that replaces the picture assigns into that same QImage rather than a new Impl,
 * so the canvas keeps drawing into the current pixels. Loading decodes BMP or PNG through Qt's
 * image reader; saving writes PNG.
 */
#include "framework/window/bitmap.h"

#include <QBuffer>
#include <QFile>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "framework/data/stream.h"
#include "qt/bitmap_impl.h"
#include "qt/control_widget.h"
#include "qt/qt_convert.h"

namespace velmora {

namespace {

QImage Blank(int width, int height) {
    // A non-positive side gives a null image, whose width and height are 0.
    if (width <= 0 || height <= 0) return QImage();
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

}  // namespace

TBitmap::TBitmap() : impl_(std::make_unique<Impl>()), canvas_(std::make_unique<TCanvas>()) {
    TCanvasBridge::BindImage(*canvas_, &impl_->image);
}

TBitmap::TBitmap(int width, int height) : TBitmap() { SetSize(width, height); }

TBitmap::~TBitmap() = default;

void TBitmap::Assign(const TBitmap& other) {
    if (this == &other) return;
    // copy() gives this bitmap its own pixels; the canvas and its pen, brush and font are not
    // taken from other.
    impl_->image = other.impl_->image.copy();
    transparent_ = other.transparent_;
    transparentColor_ = other.transparentColor_;
}

int TBitmap::Width() const { return impl_->image.width(); }
int TBitmap::Height() const { return impl_->image.height(); }

void TBitmap::SetSize(int width, int height) {
    if (width == Width() && height == Height()) return;
    QImage img = Blank(width, height);
    // Width() and Height() still describe the old image here, so only the overlap is copied: 10x5
    // resized to 4x8 keeps a 4x5 block and leaves rows 5 to 7 white. Growing from an empty bitmap
    // gives plain white.
    if (!img.isNull() && !impl_->image.isNull()) {
        for (int y = 0; y < std::min(height, Height()); ++y)
            for (int x = 0; x < std::min(width, Width()); ++x) img.setPixel(x, y, impl_->image.pixel(x, y));
    }
    impl_->image = img;
}

TColor TBitmap::Pixel(int x, int y) const {
    // Out-of-range reads give clBlack.
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return clBlack;
    return qtconv::FromQColor(impl_->image.pixelColor(x, y));
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    impl_->image.setPixelColor(x, y, qtconv::ToQColor(color));
}

TColor TBitmap::TransparentColor() const {
    if (transparentColor_ != clDefault) return transparentColor_;
    // With no colour set, an empty bitmap falls back to white and any other to its bottom-left
    // pixel.
    if (Empty()) return clWhite;
    return Pixel(0, Height() - 1);
}

namespace {

QImage Decode(const QByteArray& bytes, const std::string& what) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QByteArray format = reader.format();
    // The format is detected from the bytes, not the file name, so a PNG named .bmp still loads
    // and anything other than BMP or PNG is refused before decoding.
    if (format != "bmp" && format != "png") throw EInvalidGraphic(what + ": not a BMP or PNG picture");
    QImage img = reader.read();
    if (img.isNull()) throw EInvalidGraphic(what + ": " + reader.errorString().toStdString());
    // Decoded pictures share the pixel format that SetSize uses.
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

void TBitmap::LoadFromFile(const std::string& fileName) {
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) throw EInvalidGraphic("Cannot open picture " + fileName);
    impl_->image = Decode(file.readAll(), fileName);
}

void TBitmap::LoadFromStream(TStream& stream) {
    // Only the bytes from the current position to the end are read; ReadBuffer raises if fewer
    // arrive.
    int64_t size = stream.Size() - stream.Position();
    if (size <= 0) throw EInvalidGraphic("Picture stream is empty");
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    stream.ReadBuffer(bytes.data(), size);
    impl_->image = Decode(bytes, "Picture stream");
}

void TBitmap::SaveToFile(const std::string& fileName) const {
    // PNG is written whatever the file name's extension; an empty bitmap cannot be saved.
    if (impl_->image.isNull() || !impl_->image.save(QString::fromStdString(fileName), "PNG"))
        throw EInvalidGraphic("Cannot write picture " + fileName);
}

void TBitmap::SaveToStream(TStream& stream) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Encoding into memory first means the stream receives nothing when encoding fails.
    buffer.open(QIODevice::WriteOnly);
    if (impl_->image.isNull() || !impl_->image.save(&buffer, "PNG")) throw EInvalidGraphic("Cannot write picture");
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

}  // namespace velmora
