#include "recognition/outside/widgets/qtResizeImg.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

QtResizeImg::QtResizeImg(QWidget *parent, const char *name) : QWidget(parent) {
  if (name)
    setObjectName(name);
  setMinimumSize(16, 16);
}

void QtResizeImg::loadImage(const QImage &img) { loadImage(img, OpGrayImage()); }

void QtResizeImg::loadImage(const QImage &img, const OpGrayImage &gray) {
  m_base = img.convertToFormat(QImage::Format_RGB32);
  m_shown = m_base;
  m_gray = gray;
  updateGeometry();
  update();
}

void QtResizeImg::display() {
  m_shown = m_base;
  update();
}

QSize QtResizeImg::sizeHint() const {
  return m_base.isNull() ? QSize(160, 120) : m_base.size();
}

void QtResizeImg::paint(const std::function<void(QPainter &)> &draw, const QColor &col,
                        bool permanent) {
  if (m_base.isNull())
    return;
  for (QImage *target : {&m_shown, permanent ? &m_base : nullptr}) {
    if (!target)
      continue;
    QPainter p(target);
    p.setPen(QPen(col, 1));
    p.setBrush(Qt::NoBrush);
    draw(p);
  }
  update();
}

void QtResizeImg::drawLine(int x1, int y1, int x2, int y2, const QColor &col, bool permanent) {
  paint([&](QPainter &p) { p.drawLine(x1, y1, x2, y2); }, col, permanent);
}

void QtResizeImg::drawRect(int left, int top, int width, int height, const QColor &col,
                           bool permanent) {
  // Outline through the corner pixels (left, top) and (left+width-1, top+height-1).
  paint([&](QPainter &p) { p.drawRect(left, top, width - 1, height - 1); }, col, permanent);
}

void QtResizeImg::drawCross(int x, int y, const QColor &col, bool permanent) {
  paint(
      [&](QPainter &p) {
        p.drawLine(x - 2, y, x + 2, y);
        p.drawLine(x, y - 2, x, y + 2);
      },
      col, permanent);
}

void QtResizeImg::drawPoint(int x, int y, const QColor &col, bool permanent) {
  paint([&](QPainter &p) { p.drawPoint(x, y); }, col, permanent);
}

void QtResizeImg::drawCircle(int x, int y, float radius, const QColor &col, bool permanent) {
  if (!std::isfinite(radius))
    return;
  paint([&](QPainter &p) { p.drawEllipse(QPointF(x, y), radius, radius); }, col, permanent);
}

void QtResizeImg::drawEllipse(int x, int y, float a, float b, float angle, const QColor &col,
                              bool permanent) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(angle))
    return;
  paint(
      [&](QPainter &p) {
        p.translate(x, y);
        p.rotate(-angle * 180.0 / M_PI);
        p.drawEllipse(QPointF(0, 0), a, b);
      },
      col, permanent);
}

void QtResizeImg::setFitMode(FitMode mode) {
  m_fit = mode;
  update();
}

QRect QtResizeImg::imageRect() const {
  if (m_fit == Stretch || m_shown.isNull() || width() <= 0 || height() <= 0)
    return rect();
  double f = std::min(static_cast<double>(width()) / m_shown.width(),
                      static_cast<double>(height()) / m_shown.height());
  if (m_fit == ShrinkOnly)
    f = std::min(f, 1.0);
  const int w = std::max(1, static_cast<int>(std::lround(m_shown.width() * f)));
  const int h = std::max(1, static_cast<int>(std::lround(m_shown.height() * f)));
  return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void QtResizeImg::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRect target = imageRect();
  if (m_shown.isNull() || target != rect())
    p.fillRect(rect(), palette().window());
  if (!m_shown.isNull())
    p.drawImage(target, m_shown);
}

bool QtResizeImg::toImage(const QPoint &pos, int &x, int &y) const {
  const QRect target = imageRect();
  if (m_shown.isNull() || target.width() <= 0 || target.height() <= 0)
    return false;
  x = static_cast<int>(
      std::floor((pos.x() - target.x()) * static_cast<double>(m_shown.width()) / target.width()));
  y = static_cast<int>(
      std::floor((pos.y() - target.y()) * static_cast<double>(m_shown.height()) / target.height()));
  return x >= 0 && y >= 0 && x < m_shown.width() && y < m_shown.height();
}

void QtResizeImg::mouseMoveEvent(QMouseEvent *event) {
  int x, y;
  if (!toImage(event->pos(), x, y))
    return;
  const QRgb colour = m_base.pixel(x, y);
  const bool hasValue = x < m_gray.width() && y < m_gray.height();
  const float value = hasValue ? static_cast<const OpGrayImage &>(m_gray)(x, y) : 0.0f;
  emit mouseMovedOnPixel(x, y, colour);
  emit mouseMovedOnPixel(x, y, colour, value);
}

void QtResizeImg::mousePressEvent(QMouseEvent *event) {
  int x, y;
  if (event->button() == Qt::LeftButton && toImage(event->pos(), x, y))
    emit leftClickOnPixel(x, y);
}
