/*
 * Test helpers that reach through the bridge classes to a control's Qt widget. They map client
 * points to widget points by adding the control's client origin, report the font family Qt
 * resolved, and paint a canvas callback into an offscreen image at a chosen device pixel ratio.
 */
#include "framework/window/qt/testing/window_test_bridge.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>

#include "../bitmap_impl.h"
#include "../control_widget.h"
#include "../qt_convert.h"

namespace velmora {

QWidget* WidgetOf(TControl& control) { return TControlBridge::Widget(control); }

void WidgetPoint(TControl& control, int clientX, int clientY, int* widgetX, int* widgetY) {
    TPoint o = TControlBridge::Origin(control);
    *widgetX = clientX + o.X;
    *widgetY = clientY + o.Y;
}

const char* ResolvedFontFamily(TControl& control) {
    // Each call overwrites this per-thread buffer, so the returned pointer holds only until the
    // next call on the same thread.
    static thread_local std::string family;
    QFontInfo info(qtconv::ToQFont(control.Font()));
    family = info.family().toStdString();
    return family.c_str();
}

void DrawAtScale(double scale, int width, int height, const std::function<void(TCanvas&)>& draw, TBitmap& out) {
    // The device size is rounded up: width 10 at scale 1.5 gives 15 pixels, and width 11 gives
    // ceil(16.5) = 17.
    QImage image(static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TCanvas canvas;
        TCanvasBridge::Bind(canvas, &painter, Point(0, 0));
        draw(canvas);
        // The canvas is unbound while the painter still exists, so it holds no painter once the
        // painter is destroyed.
        TCanvasBridge::Bind(canvas, nullptr, Point(0, 0));
    }
    // With the ratio reset to 1 the bitmap's size reads in device pixels, not logical ones.
    image.setDevicePixelRatio(1.0);
    TBitmapBridge::Image(out) = image;
}

}  // namespace velmora
