/*
 * A top-level window with a QtResizeImg above a row of paging buttons and a caption line. Every
 * load() overload ends in the Page form, which replaces the pages, drops the captions and shows
 * the first page. showImage() makes only the current page's image and grey image and hands them to
 * the view, and updateInfo() rewrites the line whenever the page, the captions or the width
 * change.
 */
#include "recognition/outside/widgets/qtImgBrowser.h"

#include "recognition/outside/widgets/qtResizeImg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ImageContent/report.h"

// At the default of 1, every load prints its page count.
int QtImgBrowser::verbosity = 1;

QtImgBrowser::QtImgBrowser(QWidget *parent, const char *name, const char *caption)
    : QWidget(parent, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  if (name)
    setObjectName(name);
  // The title is the caption when given and non-empty, else the name, else empty.
  setWindowTitle(QString::fromLatin1(caption && *caption ? caption : (name ? name : "")));
  auto *layout = new QVBoxLayout(this);
  m_view = new QtResizeImg(this, "browser image");
  layout->addWidget(m_view, 1);
  auto *row = new QHBoxLayout;
  auto *prev = new QPushButton("<", this);
  auto *nextButton = new QPushButton(">", this);
  m_info = new QLabel(this);
  row->addWidget(prev);
  row->addWidget(m_info, 1);
  row->addWidget(nextButton);
  layout->addLayout(row);
  // The window takes the geometry its caller asks for, however small; the
  // paging buttons keep a size that can be read and clicked, the caption
  // gives way.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->setContentsMargins(4, 4, 4, 4);
  for (QPushButton *b : {prev, nextButton}) {
    b->setObjectName(b == prev ? "previous" : "next");
    // Each button is at least 32 pixels wide, or the glyph's advance plus 24.
    b->setFixedWidth(std::max(32, b->fontMetrics().horizontalAdvance("<") + 24));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  prev->setToolTip("Previous image");
  nextButton->setToolTip("Next image");
  m_info->setObjectName("caption");
  m_info->setAlignment(Qt::AlignCenter);
  // An ignored horizontal policy keeps a long caption from widening the window; updateInfo()
  // shortens it instead.
  m_info->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  connect(prev, &QPushButton::clicked, this, &QtImgBrowser::previous);
  connect(nextButton, &QPushButton::clicked, this, &QtImgBrowser::next);
}

void QtImgBrowser::load(const std::vector<QImage> &images, bool fitToWindow) {
  // Without grey images every page's grey function stays empty, so the view gets no values.
  load(images, {}, fitToWindow);
}

void QtImgBrowser::load(const std::vector<QImage> &images,
                        const std::vector<OpGrayImage> &grays, bool fitToWindow) {
  std::vector<Page> pages(images.size());
  for (size_t i = 0; i < images.size(); i++) {
    // Both shared with the caller's, not copied.
    const QImage image = images[i];
    pages[i].image = [image] { return image; };
    // Pages past the end of grays keep an empty grey function, which showImage() tests.
    if (i < grays.size()) {
      const OpGrayImage grey = grays[i];
      pages[i].grey = [grey] { return grey; };
    }
  }
  load(std::move(pages), fitToWindow);
}

void QtImgBrowser::load(std::vector<Page> pages, bool fitToWindow) {
  // The image shown so far goes before the new ones are made.
  m_view->loadImage(QImage());
  m_pages = std::move(pages);
  m_fit = fitToWindow;
  m_captions.clear(); // captions belong to the images they were set for
  // KeepAspect also enlarges small images; ShrinkOnly leaves them at their own size.
  m_view->setFitMode(fitToWindow ? QtResizeImg::KeepAspect : QtResizeImg::ShrinkOnly);
  if (verbosity > 0)
    reportOut() << "  Browser '" << objectName().toStdString() << "': " << m_pages.size()
              << " images." << std::endl;
  showImage(0);
}

void QtImgBrowser::showImage(int index) {
  if (m_pages.empty()) {
    m_current = -1;
    m_view->loadImage(QImage());
    updateInfo();
    return;
  }
  // Wraps in both directions: with 5 pages, index -1 becomes 4 and index 5 becomes 0, so next()
  // and previous() cycle.
  m_current = (index % count() + count()) % count();
  const Page &page = m_pages[m_current];
  // The grey function is called only when the page has one.
  if (page.grey)
    m_view->loadImage(page.image(), page.grey());
  else
    m_view->loadImage(page.image());
  m_view->display();
  updateInfo();
}

void QtImgBrowser::updateInfo() {
  const QString text = infoText();
  m_info->setText(m_info->fontMetrics().elidedText(text, Qt::ElideRight,
                                                   std::max(m_info->width(), 20)));
  m_info->setToolTip(text);
}

void QtImgBrowser::resizeEvent(QResizeEvent *event) {
  // The label's width changed, so the shortened line is redone.
  QWidget::resizeEvent(event);
  updateInfo();
}

void QtImgBrowser::setCaptions(const QStringList &captions) {
  m_captions = captions;
  updateInfo();
}

QString QtImgBrowser::infoText() const {
  if (m_current < 0)
    return "no images";
  QString text = QString("%1 / %2").arg(m_current + 1).arg(count());
  // Captions are matched to pages by index; a missing or empty caption leaves just the number, as
  // in "2 / 5".
  if (m_current < m_captions.size() && !m_captions[m_current].isEmpty())
    text += ": " + m_captions[m_current];
  return text;
}

void QtImgBrowser::next() { showImage(m_current + 1); }
void QtImgBrowser::previous() { showImage(m_current - 1); }
