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

#include "recognition/outside/widgets/imageDrawing.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <vector>

class QPainter;

class QtResizeImg : public QWidget, public ImageDrawing {
  Q_OBJECT
public:
  explicit QtResizeImg(QWidget *parent = nullptr, const char *name = nullptr);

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
  void changed() override;
  bool toImage(const QPoint &widgetPos, int &x, int &y) const;

  FitMode m_fit = KeepAspect;
  mutable QImage m_scaled; // m_base at the size last painted
};

#endif
