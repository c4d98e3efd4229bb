// The scene grid over a calibrated test image: three line slots, each one
// straight scene line, and the whole grid through them.
#include "recognition/groundGrid.h"
#include "recognition/redevad.h"
#include "recognition/outside/widgets/qtResizeImg.h"

namespace {

// Draws the scene line between two points into the view; nothing when
// either end has no image point.
void drawSceneLine(ImageDrawing *view, const Calibration &calib, float worldScale, float x1,
                   float d1, float h1, float x2, float d2, float h2, const QColor &col) {
  QPoint p1, p2;
  if (!sceneToImage(calib, worldScale, x1, d1, h1, p1) ||
      !sceneToImage(calib, worldScale, x2, d2, h2, p2))
    return;
  view->drawLine(p1.x(), p1.y(), p2.x(), p2.y(), col, false);
}

} // namespace

void REDEvad::drawDistZLine(float x, float d1, float d2, float h, QColor col) {
  if (!run().m_bCalibLoaded) return;
  drawSceneLine(sourceView(), run().m_calibration, m_fWorldScale, x, d1, h, x, d2, h, col);
}

void REDEvad::drawDistVLine(float x, float d, float h1, float h2, QColor col) {
  if (!run().m_bCalibLoaded) return;
  drawSceneLine(sourceView(), run().m_calibration, m_fWorldScale, x, d, h1, x, d, h2, col);
}

void REDEvad::drawDistHLine(float x1, float x2, float d, float h, QColor col) {
  if (!run().m_bCalibLoaded) return;
  drawSceneLine(sourceView(), run().m_calibration, m_fWorldScale, x1, d, h, x2, d, h, col);
}

void REDEvad::drawGroundPlane() {
  for (const GridLine &l : groundPlaneGrid()) {
    switch (l.kind) {
    case 'Z': drawDistZLine(l.a1, l.a2, l.a3, l.a4, l.col); break;
    case 'V': drawDistVLine(l.a1, l.a2, l.a3, l.a4, l.col); break;
    default: drawDistHLine(l.a1, l.a2, l.a3, l.a4, l.col); break;
    }
  }
  resultView()->display();
}
