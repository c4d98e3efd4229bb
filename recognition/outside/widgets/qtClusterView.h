#ifndef RECOGNITION_OUTSIDE_QTCLUSTERVIEW_H
#define RECOGNITION_OUTSIDE_QTCLUSTERVIEW_H

// A scrolling row of thumbnails, each captioned with a label and a number;
// clicking a thumbnail opens a browser of the images that carry its number.

#include "recognition/outside/model/opGrayImage.h"

#include <QScrollArea>
#include <QString>
#include <vector>

class QHBoxLayout;

class QtClusterView : public QScrollArea {
  Q_OBJECT
public:
  QtClusterView(QWidget *parent = nullptr, const char *name = nullptr);

  // Thumbnail i is captioned "<label> <numbers of thumbnail i>"; images[j]
  // belongs to the thumbnail whose number equals numbers[j]. Thumbnail i has
  // the i-th distinct number (in order of first appearance).
  void loadImageSets(const std::vector<OpGrayImage> &thumbnails, const QString &label,
                     const std::vector<OpGrayImage> &images, const std::vector<int> &numbers);

  int numThumbnails() const { return static_cast<int>(m_thumbs.size()); }
  // The images that belong to thumbnail i.
  std::vector<OpGrayImage> imagesOf(int i) const;

private:
  void openSet(int i);

  QWidget *m_row;
  QHBoxLayout *m_layout;
  std::vector<OpGrayImage> m_thumbs, m_images;
  std::vector<int> m_numbers, m_setNumbers;
};

#endif
