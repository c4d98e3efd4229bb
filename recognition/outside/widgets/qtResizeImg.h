#ifndef RECOGNITION_OUTSIDE_QTRESIZEIMG_H
#define RECOGNITION_OUTSIDE_QTRESIZEIMG_H

// An image view that scales its image to the widget's size. Drawing calls
// take image coordinates. A permanent drawing stays until the next
// loadImage(); any other drawing stays until the next display().

#include "recognition/outside/model/opGrayImage.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>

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

  void drawLine(int x1, int y1, int x2, int y2, const QColor &col, bool permanent = false);
  void drawRect(int left, int top, int width, int height, const QColor &col,
                bool permanent = false);
  void drawCross(int x, int y, const QColor &col, bool permanent = false);
  void drawPoint(int x, int y, const QColor &col, bool permanent = false);
  void drawCircle(int x, int y, float radius, const QColor &col, bool permanent = false);
  // Axes a and b; angle in radians, counter-clockwise from the x axis as seen.
  void drawEllipse(int x, int y, float a, float b, float angle, const QColor &col,
                   bool permanent = false);

  // How the image fills the widget: stretched over all of it (the
  // default), scaled to fit with its aspect ratio kept and centred, or the
  // same but never enlarged beyond its own size.
  enum FitMode { Stretch, KeepAspect, ShrinkOnly };
  void setFitMode(FitMode mode);
  FitMode fitMode() const { return m_fit; }
  // Where in the widget the image is painted.
  QRect imageRect() const;

  // What the view shows now (image size, with its drawings).
  QPixmap pixmap() const { return QPixmap::fromImage(m_shown); }
  QImage shownImage() const { return m_shown; }
  QSize sizeHint() const override;

signals:
  void mouseMovedOnPixel(int x, int y, QRgb colour);
  void mouseMovedOnPixel(int x, int y, QRgb colour, float value);
  void leftClickOnPixel(int x, int y);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  void paint(const std::function<void(QPainter &)> &draw, const QColor &col, bool permanent);
  bool toImage(const QPoint &widgetPos, int &x, int &y) const;

  QImage m_base;  // the loaded image with the permanent drawings
  QImage m_shown; // m_base with the drawings since the last display()
  OpGrayImage m_gray;
  FitMode m_fit = Stretch;
};

#endif
