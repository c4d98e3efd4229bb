/*
 * Shows one button per thumbnail in a horizontal row inside the scroll area and links each button
 * to a set of images. loadImageSets() stores its inputs, derives the distinct set numbers that tie
 * thumbnail index to image number, and rebuilds the row. A click goes through openSet() to
 * imagesOf(), which collects that number's images for a new browser window.
 */
#include "recognition/outside/widgets/qtClusterView.h"

#include "recognition/outside/widgets/qtImgBrowser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

QtClusterView::QtClusterView(QWidget *parent, const char *name) : QScrollArea(parent) {
  if (name)
    setObjectName(name);
  // An empty row with a stretch gives the area a widget before the first load.
  m_row = new QWidget;
  m_layout = new QHBoxLayout(m_row);
  m_layout->addStretch(1);
  setWidget(m_row);
  setWidgetResizable(true);
}

void QtClusterView::loadImageSets(const std::vector<OpGrayImage> &thumbnails,
                                  const QString &label, const std::vector<OpGrayImage> &images,
                                  const std::vector<int> &numbers) {
  m_thumbs = thumbnails;
  m_images = images;
  m_numbers = numbers;
  m_setNumbers.clear();
  // Distinct numbers in order of first appearance: numbers {3, 1, 3, 2} give set numbers {3, 1,
  // 2}.
  for (int n : numbers)
    if (std::find(m_setNumbers.begin(), m_setNumbers.end(), n) == m_setNumbers.end())
      m_setNumbers.push_back(n);

  m_row = new QWidget; // setWidget below frees the previous row

  m_layout = new QHBoxLayout(m_row);
  for (int i = 0; i < numThumbnails(); ++i) {
    auto *cell = new QWidget(m_row);
    auto *column = new QVBoxLayout(cell);
    auto *button = new QPushButton(cell);
    const QImage q = m_thumbs[i].getQtImage(true);
    button->setIcon(QPixmap::fromImage(q));
    button->setIconSize(q.size());
    // With more thumbnails than distinct numbers, the caption falls back to the thumbnail's index.
    const int number = i < static_cast<int>(m_setNumbers.size()) ? m_setNumbers[i] : i;
    column->addWidget(button);
    column->addWidget(new QLabel(QString("%1 %2").arg(label).arg(number), cell));
    m_layout->addWidget(cell);
    // i is captured by value, so each button opens its own set.
    connect(button, &QPushButton::clicked, this, [this, i] { openSet(i); });
  }
  m_layout->addStretch(1);
  setWidget(m_row);
  // Tall enough for whole thumbnails with their captions and the scroll bar.
  const int whole = m_row->sizeHint().height() + horizontalScrollBar()->sizeHint().height() +
                    2 * frameWidth();
  // The height is capped by maximumHeight(); an empty row lets the view collapse to zero.
  setMinimumHeight(numThumbnails() > 0 ? std::min(whole, maximumHeight()) : 0);
}

std::vector<OpGrayImage> QtClusterView::imagesOf(int i) const {
  std::vector<OpGrayImage> set;
  // An index outside the set numbers gives an empty set. With numbers {3, 1, 3, 2}, imagesOf(0)
  // returns images 0 and 2; the loop stops at the shorter of the two vectors.
  if (i < 0 || i >= static_cast<int>(m_setNumbers.size()))
    return set;
  for (size_t j = 0; j < m_images.size() && j < m_numbers.size(); ++j)
    if (m_numbers[j] == m_setNumbers[i])
      set.push_back(m_images[j]);
  return set;
}

void QtClusterView::openSet(int i) {
  std::vector<QImage> qimages;
  const std::vector<OpGrayImage> set = imagesOf(i);
  for (const OpGrayImage &g : set)
    qimages.push_back(g.getQtImage(true));
  // No parent makes it a top-level window; its constructor sets delete-on-close, so it frees
  // itself.
  auto *browser = new QtImgBrowser(nullptr, "cluster", "");
  browser->load(qimages, set, true);
  browser->resize(300, 350);
  browser->show();
}
