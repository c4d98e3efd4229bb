#ifndef RECOGNITION_OUTSIDE_QTRESIZEIMG_H
#define RECOGNITION_OUTSIDE_QTRESIZEIMG_H

// An image view that scales its image to fit the widget with the image's
// aspect ratio kept, centred on a plain background. Drawing calls take image
// coordinates; the view keeps the drawings as shapes and paints them over
// the scaled picture at the screen's resolution, so a line one image pixel
// wide stays visible however far the image is shrunk. A permanent drawing
// stays until the next loadImage(); any other drawing stays until the next
// display(). shownImage() and pixmap() give the image at its own size with
// its drawings, as it is saved.

#include "recognition/outside/model/opGrayImage.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <vector>

class QPainter;

class QtResizeImg : public QWidget {
  Q_OBJECT
public:
  explicit QtResizeImg(QWidget *parent = nullptr, const char *name = nullptr);

  void loadImage(const QImage &img);
  // With the grey image behind it, whose values the mouse signals report.
  void loadImage(const QImage &img, const OpGrayImage &gray);
  // Shows the image with its permanent drawings only.
  void display();
  // Shows nothing (the plain background) until the next loadImage().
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

  // How the image fills the widget: scaled to fit with its aspect ratio
  // kept and centred (the default), or the same but never enlarged beyond
  // its own size.
  enum FitMode { KeepAspect, ShrinkOnly };
  void setFitMode(FitMode mode);
  FitMode fitMode() const { return m_fit; }
  // Where in the widget the image is painted.
  QRect imageRect() const;

  // The image at its own size with its drawings.
  QPixmap pixmap() const { return QPixmap::fromImage(shownImage()); }
  QImage shownImage() const;
  // A hint that does not follow the image, so that the views of a layout
  // keep their sizes whatever they show.
  QSize sizeHint() const override { return QSize(320, 240); }

signals:
  void mouseMovedOnPixel(int x, int y, QRgb colour);
  void mouseMovedOnPixel(int x, int y, QRgb colour, float value);
  void leftClickOnPixel(int x, int y);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  struct Shape {
    enum Kind { Line, Rect, Cross, Point, Circle, Ellipse } kind;
    QColor col;
    int x1, y1, x2, y2; // Rect: left, top, width, height
    float a, b, angle;  // Circle: radius in a
  };
  void add(const Shape &s, bool permanent);
  // Paints the image scaled into target and the shapes over it.
  void render(QPainter &p, const QRect &target, const QImage &scaled) const;
  bool toImage(const QPoint &widgetPos, int &x, int &y) const;

  QImage m_base; // the loaded image
  OpGrayImage m_gray;
  std::vector<Shape> m_permanent, m_temporary;
  FitMode m_fit = KeepAspect;
  mutable QImage m_scaled; // m_base at the size last painted
};

#endif
