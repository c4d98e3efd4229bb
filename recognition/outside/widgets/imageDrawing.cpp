/*
 * Keeps drawings as shapes in image coordinates, in two lists, and paints them over a scaled copy
 * of the image. Each draw call only builds a Shape and passes it to add(), which drops it when no
 * image is loaded and otherwise stores it and calls changed(). paintDrawing() maps every shape to
 * screen columns and rows through PixelMap, and shownImage() reuses it at scale one. loadImage()
 * empties both lists and add() refuses shapes without an image, so a non-empty list always comes
 * with a non-null m_base, which the scale factors divide by.
 */
#include "recognition/outside/widgets/imageDrawing.h"

#include "recognition/outside/io/imageConversion.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Image pixel x covers the screen columns [start(x), end(x)) of the target:
// at least one column, so that every drawn pixel is seen however far the
// image is shrunk; enlarged, each pixel is a block.
struct PixelMap {
  QRect target;
  double fx, fy;

  // Shrunk by half (fx 0.5), pixels 2 and 3 both start one column from the target's left edge and
  // end at the next column, so each still gets a column. Enlarged three times, pixel 2 covers
  // columns 6 to 8 from that edge.
  int startX(int x) const { return target.x() + static_cast<int>(std::floor(x * fx)); }
  int startY(int y) const { return target.y() + static_cast<int>(std::floor(y * fy)); }
  int endX(int x) const { return std::max(startX(x) + 1, startX(x + 1)); }
  int endY(int y) const { return std::max(startY(y) + 1, startY(y + 1)); }
  // The screen area of the image pixels x1..x2, y1..y2 (inclusive).
  QRect area(int x1, int y1, int x2, int y2) const {
    // The swap lets lines and boxes be given with their ends in either order.
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    return QRect(QPoint(startX(x1), startY(y1)), QPoint(endX(x2) - 1, endY(y2) - 1));
  }
  // Where a one-pixel line through pixel x runs, and how wide it is.
  double centreX(int x) const { return startX(x) + (endX(x) - startX(x) - 1) / 2.0; }
  // The middle column of the pixel's block: for a block of columns 6 to 8 it is 7.0, and for a
  // one-column block it is its start.
  double centreY(int y) const { return startY(y) + (endY(y) - startY(y) - 1) / 2.0; }
  // Whole screen pixels per image pixel on the smaller axis, at least one, so a stroked line is
  // about as thick as a filled row of enlarged pixels.
  int penWidth() const { return std::max(1, static_cast<int>(std::floor(std::min(fx, fy)))); }
};

} // namespace

void ImageDrawing::loadImage(const QImage &img) { loadImage(img, OpGrayImage()); }

void ImageDrawing::loadImage(const QImage &img, const OpGrayImage &gray) {
  m_base = convertedHere(img, QImage::Format_RGB32);
  m_gray = gray;
  // A new image drops all drawings, permanent ones included.
  m_permanent.clear();
  m_temporary.clear();
  changed();
}

void ImageDrawing::display() {
  m_temporary.clear();
  changed();
}

void ImageDrawing::clear() { loadImage(QImage()); }

void ImageDrawing::add(const Shape &s, bool permanent) {
  // Without an image there is nothing to scale a shape against.
  if (m_base.isNull())
    return;
  (permanent ? m_permanent : m_temporary).push_back(s);
  changed();
}

void ImageDrawing::drawLine(int x1, int y1, int x2, int y2, const QColor &col, bool permanent) {
  add({Shape::Line, col, x1, y1, x2, y2, 0, 0, 0}, permanent);
}

void ImageDrawing::drawRect(int left, int top, int width, int height, const QColor &col,
                           bool permanent) {
  // Outline through the corner pixels (left, top) and (left+width-1, top+height-1).
  add({Shape::Rect, col, left, top, width, height, 0, 0, 0}, permanent);
}

void ImageDrawing::drawCross(int x, int y, const QColor &col, bool permanent) {
  add({Shape::Cross, col, x, y, x, y, 0, 0, 0}, permanent);
}

void ImageDrawing::drawPoint(int x, int y, const QColor &col, bool permanent) {
  add({Shape::Point, col, x, y, x, y, 0, 0, 0}, permanent);
}

void ImageDrawing::drawCircle(int x, int y, float radius, const QColor &col, bool permanent) {
  // Non-finite sizes are dropped here rather than reaching the painter's transform.
  if (!std::isfinite(radius))
    return;
  add({Shape::Circle, col, x, y, x, y, radius, radius, 0}, permanent);
}

void ImageDrawing::drawEllipse(int x, int y, float a, float b, float angle, const QColor &col,
                              bool permanent) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(angle))
    return;
  add({Shape::Ellipse, col, x, y, x, y, a, b, angle}, permanent);
}

void ImageDrawing::paintDrawing(QPainter &p, const QRect &target, const QImage &scaled) const {
  p.drawImage(target.topLeft(), scaled);
  // With no shapes the scaled image is all there is, and no scale factors are needed.
  if (m_permanent.empty() && m_temporary.empty())
    return;
  const PixelMap m{target, static_cast<double>(target.width()) / m_base.width(),
                   static_cast<double>(target.height()) / m_base.height()};
  p.save();
  // Shapes partly outside the image are cut at its edge instead of painting over the background
  // around it.
  p.setClipRect(target);
  // Without antialiasing, strokes stay on whole pixels like the filled blocks.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  const int pen = m.penWidth();
  // Permanent shapes go first, so temporary ones are painted on top of them.
  for (const std::vector<Shape> *list : {&m_permanent, &m_temporary})
    for (const Shape &s : *list) {
      switch (s.kind) {
      case Shape::Point:
        p.fillRect(m.area(s.x1, s.y1, s.x1, s.y1), s.col);
        break;
      case Shape::Cross:
        // Arms of two pixels on each side of the centre: a five-pixel bar each way.
        p.fillRect(m.area(s.x1 - 2, s.y1, s.x1 + 2, s.y1), s.col);
        p.fillRect(m.area(s.x1, s.y1 - 2, s.x1, s.y1 + 2), s.col);
        break;
      case Shape::Rect: {
        // A box less than a pixel wide or high is drawn as a line.
        const int l = s.x1, t = s.y1;
        // A width of 0 gives r == l, a one-column line; left 10 with width 3 gives r = 12.
        const int r = l + std::max(s.x2, 1) - 1, b = t + std::max(s.y2, 1) - 1;
        p.fillRect(m.area(l, t, r, t), s.col);
        p.fillRect(m.area(l, b, r, b), s.col);
        p.fillRect(m.area(l, t, l, b), s.col);
        p.fillRect(m.area(r, t, r, b), s.col);
        break;
      }
      case Shape::Line:
        // Horizontal and vertical lines are filled as pixel blocks, matching points and boxes;
        // only slanted lines are stroked between pixel centres.
        if (s.x1 == s.x2 || s.y1 == s.y2) {
          p.fillRect(m.area(s.x1, s.y1, s.x2, s.y2), s.col);
        } else {
          p.setPen(QPen(s.col, pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
          p.drawLine(QPointF(m.centreX(s.x1), m.centreY(s.y1)),
                     QPointF(m.centreX(s.x2), m.centreY(s.y2)));
        }
        break;
      case Shape::Circle:
      case Shape::Ellipse:
        p.save();
        p.setPen(QPen(s.col, pen));
        p.translate(m.centreX(s.x1), m.centreY(s.y1));
        // Negated because screen y points down, which makes a positive angle counter-clockwise as
        // seen; radians are turned into degrees.
        p.rotate(-s.angle * 180.0 / M_PI);
        // Each axis is scaled by its own factor: a radius of 5 at fx 2 becomes 10 screen pixels
        // wide.
        p.drawEllipse(QPointF(0, 0), s.a * m.fx, s.b * m.fy);
        p.restore();
        break;
      }
    }
  p.restore();
}

QImage ImageDrawing::shownImage() const {
  // m_base is returned as it is, a null image included.
  if (m_base.isNull() || (m_permanent.empty() && m_temporary.empty()))
    return m_base;
  QImage img(m_base.size(), QImage::Format_RGB32);
  QPainter p(&img);
  // The target is the image's own rectangle, so both scale factors are 1 and each pixel maps onto
  // itself.
  paintDrawing(p, img.rect(), m_base);
  return img;
}
