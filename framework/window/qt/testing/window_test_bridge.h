// For tests only: the Qt widget behind a control, so that tests can drive real input (QTest mouse and key
// simulation) and read back what Qt holds. Never used by the program.
#pragma once

#include <functional>

class QWidget;

namespace velmora {

class TBitmap;
class TCanvas;
class TControl;

// The widget behind the control (it lives as long as the control). Mouse positions on it are widget positions:
// add the control's client origin (its frame) to client coordinates, see WidgetPoint.
QWidget* WidgetOf(TControl& control);
// The widget position of a client point of the control.
void WidgetPoint(TControl& control, int clientX, int clientY, int* widgetX, int* widgetY);
// The family Qt resolved for the control's font (what is really drawn with).
const char* ResolvedFontFamily(TControl& control);
// Runs draw on a canvas over a surface of width x height logical pixels at a device pixel ratio of scale (as a
// screen scaled by 1.5), and returns the surface's device pixels in out.
void DrawAtScale(double scale, int width, int height, const std::function<void(TCanvas&)>& draw, TBitmap& out);

}  // namespace velmora
