#ifndef RECOGNITION_OUTSIDE_IMAGEDRAWING_H
#define RECOGNITION_OUTSIDE_IMAGEDRAWING_H

// An image with drawings over it, kept as shapes in image coordinates: what
// an image view shows, without the widget. A permanent drawing stays until
// the next loadImage(); any other drawing stays until the next display().
// shownImage() gives the image at its own size with its drawings, as it is
// saved. It uses no widget, so a run of an image series that is not shown
// can draw its results in any thread.

#include "recognition/outside/model/opGrayImage.h"

#include <QColor>
#include <QImage>
#include <vector>

class QPainter;
class QRect;

class ImageDrawing {
public:
  virtual ~ImageDrawing() = default;

  void loadImage(const QImage &img);
  // With the grey image behind it.
  void loadImage(const QImage &img, const OpGrayImage &gray);
  // Keeps the permanent drawings only.
  void display();
  // Holds nothing until the next loadImage().
  void clear();
  bool isEmpty() const { return m_base.isNull(); }

  void drawLine(int x1, int y1, int x2, int y2, const QColor &col, bool permanent = false);
  void drawRect(int left, int top, int width, int height, const QColor &col,
                bool permanent = false);
  void drawCross(int x, int y, const QColor &col, bool permanent = false);
  void drawPoint(int x, int y, const QColor &col, bool permanent = false);
  void drawCircle(int x, int y, float radius, const QColor &col, bool permanent = false);
  // Axes a and b; angle in radians, counter-clockwise from the x axis as seen.
  void drawEllipse(int x, int y, float a, float b, float angle, const QColor &col,
                   bool permanent = false);

  // The image at its own size with its drawings.
  QImage shownImage() const;

protected:
  // Called after every change (a view repaints).
  virtual void changed() {}
  // Paints the image scaled into target and the shapes over it.
  void paintDrawing(QPainter &p, const QRect &target, const QImage &scaled) const;

  QImage m_base; // the loaded image
  OpGrayImage m_gray;

private:
  struct Shape {
    enum Kind { Line, Rect, Cross, Point, Circle, Ellipse } kind;
    QColor col;
    int x1, y1, x2, y2; // Rect: left, top, width, height
    float a, b, angle;  // Circle: radius in a
  };
  void add(const Shape &s, bool permanent);

  std::vector<Shape> m_permanent, m_temporary;
};

#endif
