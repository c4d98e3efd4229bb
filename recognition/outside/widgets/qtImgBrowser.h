#ifndef RECOGNITION_OUTSIDE_QTIMGBROWSER_H
#define RECOGNITION_OUTSIDE_QTIMGBROWSER_H

// A free-standing window that pages through a list of images (with their
// grey images, when given, whose values the position line shows). It frees
// itself when the user closes it.

#include "recognition/outside/model/opGrayImage.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QtResizeImg;

class QtImgBrowser : public QWidget {
  Q_OBJECT
public:
  // An image made when the browser shows it, with its grey image when it
  // has one (grey empty: none): a browser of many large images keeps only
  // what makes them, and one made image at a time.
  struct Page {
    std::function<QImage()> image;
    std::function<OpGrayImage()> grey;
  };

  QtImgBrowser(QWidget *parent, const char *name, const char *caption);

  // Every image is scaled to fit the window with its aspect ratio kept;
  // fitToWindow also enlarges images smaller than the window, otherwise
  // they keep their own size.
  void load(const std::vector<QImage> &images, bool fitToWindow);
  void load(const std::vector<QImage> &images, const std::vector<OpGrayImage> &grays,
            bool fitToWindow);
  void load(std::vector<Page> pages, bool fitToWindow);

  // Captions of the images, in order, shown under them with their number;
  // images without one are shown by number only. Set after load(), which
  // drops the captions of the images it replaces.
  void setCaptions(const QStringList &captions);

  int count() const { return static_cast<int>(m_pages.size()); }
  // The line under the image: "k / n" and the image's caption.
  QString infoText() const;
  int current() const { return m_current; }

  // 0 silences the browsers' notes on standard output (headless runs).
  static int verbosity;

public slots:
  void showImage(int index);
  void next();
  void previous();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  // The info line, shortened with an ellipsis to the room it has.
  void updateInfo();

  std::vector<Page> m_pages;
  QStringList m_captions;
  int m_current = -1;
  bool m_fit = true;
  QtResizeImg *m_view;
  QLabel *m_info;
};

#endif
