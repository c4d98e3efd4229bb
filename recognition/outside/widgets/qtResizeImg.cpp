/*
 * Paints the ImageDrawing image and its shapes centred in the widget, and maps mouse positions
 * back to image pixels. imageRect() serves both painting and toImage(), so hover and click
 * coordinates match what is drawn. The scaled copy is cached between paints and dropped by
 * changed() whenever the image or its drawings change.
 */
#include "recognition/outside/widgets/qtResizeImg.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

QtResizeImg::QtResizeImg(QWidget *parent, const char *name) : QWidget(parent) {
  if (name)
    setObjectName(name);
  setMinimumSize(16, 16);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void QtResizeImg::changed() {
  m_scaled = QImage();
  update();
}

void QtResizeImg::setFitMode(FitMode mode) {
  m_fit = mode;
  update();
}

QRect QtResizeImg::imageRect() const {
  if (m_base.isNull() || width() <= 0 || height() <= 0)
    return rect();
  // A 400x300 widget and an 800x400 image give f = 0.5, a 400x200 rectangle at (0, 50); in
  // ShrinkOnly a 100x50 image keeps f = 1 and sits at (150, 125).
  double f = std::min(static_cast<double>(width()) / m_base.width(),
                      static_cast<double>(height()) / m_base.height());
  if (m_fit == ShrinkOnly)
    f = std::min(f, 1.0);
  // At least one pixel each way, so a very wide or very tall image still gets a target.
  const int w = std::max(1, static_cast<int>(std::lround(m_base.width() * f)));
  const int h = std::max(1, static_cast<int>(std::lround(m_base.height() * f)));
  return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void QtResizeImg::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  if (m_base.isNull())
    return;
  const QRect target = imageRect();
  // The image is rescaled only when the target's size differs from the cached copy.
  if (m_scaled.size() != target.size()) {
    // Shrunk smoothly; enlarged as blocks, like the drawings over it.
    const bool shrink = target.width() < m_base.width();
    m_scaled = target.size() == m_base.size()
                   ? m_base
                   : m_base.scaled(target.size(), Qt::IgnoreAspectRatio,
                                   shrink ? Qt::SmoothTransformation : Qt::FastTransformation);
  }
  paintDrawing(p, target, m_scaled);
}

bool QtResizeImg::toImage(const QPoint &pos, int &x, int &y) const {
  const QRect target = imageRect();
  if (m_base.isNull() || target.width() <= 0 || target.height() <= 0)
    return false;
  // The inverse of imageRect(): in the example above, widget point (200, 150) gives pixel (400,
  // 200). Flooring makes points left of or above the image negative, and the range check rejects
  // them.
  x = static_cast<int>(
      std::floor((pos.x() - target.x()) * static_cast<double>(m_base.width()) / target.width()));
  y = static_cast<int>(
      std::floor((pos.y() - target.y()) * static_cast<double>(m_base.height()) / target.height()));
  return x >= 0 && y >= 0 && x < m_base.width() && y < m_base.height();
}

void QtResizeImg::mouseMoveEvent(QMouseEvent *event) {
  int x, y;
  if (!toImage(event->pos(), x, y))
    return;
  const QRgb colour = m_base.pixel(x, y);
  // The value is 0 wherever no grey image covers the pixel; the cast selects the const call
  // operator.
  const bool hasValue = x < m_gray.width() && y < m_gray.height();
  const float value = hasValue ? static_cast<const OpGrayImage &>(m_gray)(x, y) : 0.0f;
  emit mouseMovedOnPixel(x, y, colour);
  // Both overloads are emitted, so a listener connected to either one is told.
  emit mouseMovedOnPixel(x, y, colour, value);
}

void QtResizeImg::mousePressEvent(QMouseEvent *event) {
  int x, y;
  if (event->button() == Qt::LeftButton && toImage(event->pos(), x, y))
    emit leftClickOnPixel(x, y);
}
