// The window on the user's screen: where it and its top-level windows open,
// the result browsers it reuses, the status line and the clearing of earlier
// results.
#include "redevad.h"

#include "recognition/outside/widgets/qtClusterView.h"
#include "recognition/outside/widgets/qtImgBrowser.h"
#include "recognition/outside/widgets/qtResizeImg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>

namespace {

// Room a window manager takes above a window for its title bar.
const int kTitleBar = 30;
// Room kept right of the main window for the browsers.
const int kBrowserRoom = 340;

QRect availableArea(const QWidget *w) {
  const QScreen *screen = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
}

// Global rectangle of a widget of the window.
QRect globalRect(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

} // namespace

QRect REDEvad::initialGeometry() const {
  const QRect avail = availableArea(this);
  const QSize least = minimumSizeHint();
  int w = std::max(sizeHint().width(), 1000);
  if (w + kBrowserRoom > avail.width())
    w = std::max(least.width(), avail.width() - kBrowserRoom);
  w = std::min(w, avail.width());
  const int h = std::min(800, avail.height() - kTitleBar);
  const int x = avail.x() + std::max(0, std::min(100, avail.width() - w - kBrowserRoom));
  const int y = avail.y() + kTitleBar + std::max(0, std::min(70, avail.height() - h - kTitleBar));
  return QRect(x, y, w, h);
}

void REDEvad::placeWindow(QWidget *top, int x, int y, int w, int h) const {
  const QRect avail = availableArea(this);
  w = std::min(w, avail.width());
  h = std::min(h, avail.height() - kTitleBar);
  QRect want(x, y, w, h);
  if (isVisible()) {
    // Beside the window when there is room, else over its images; never
    // over the buttons of its control columns.
    const QRect frame = frameGeometry();
    if (want.intersects(globalRect(m_scrollLeft)) || want.intersects(globalRect(m_scrollRight))) {
      if (frame.right() + 1 + w <= avail.right() + 1)
        want.moveLeft(frame.right() + 1);
      else
        want.moveLeft(globalRect(m_frame).right() + 1 - w);
    }
  }
  want.moveLeft(std::max(avail.left(), std::min(want.left(), avail.right() + 1 - w)));
  want.moveTop(std::max(avail.top() + kTitleBar,
                        std::min(want.top(), avail.bottom() + 1 - h)));
  top->setGeometry(want);
}

QtImgBrowser *REDEvad::browser(const char *name, int x, int y, int w, int h) {
  QPointer<QtImgBrowser> &b = m_mBrowsers[name];
  if (!b) b = new QtImgBrowser(nullptr, name, "");
  placeWindow(b, x, y, w, h);
  return b;
}

void REDEvad::showStatus(const QString &text, bool error) {
  const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
  QString shown = lines.isEmpty() ? QString() : lines.first().trimmed();
  if (lines.size() > 1) shown += QString("  (%1 more lines)").arg(lines.size() - 1);
  m_labelStatus->setText(shown);
  m_labelStatus->setToolTip(lines.size() > 1 ? text : QString());
  m_labelStatus->setStyleSheet(error ? "QLabel { color: #b00000; }" : QString());
  if (m_bShowGUI && m_labelStatus->isVisible()) m_labelStatus->repaint();
}

QString REDEvad::statusText() const { return m_labelStatus->text(); }

void REDEvad::clearResults() {
  run().m_vRunBoxes.clear();
  run().m_vRunTightBoxes.clear();
  run().m_vRunBoxColours.clear();
  run().m_bRunBoxesShown = false;
  run().m_vResultPlaces.clear();
  run().m_bSegsPlaced = run().m_bSupportPlaced = false;
  // A run of its own shows nothing but its result drawing.
  resultView()->clear();
  if (inOwnRun()) return;
  m_imgResult2->clear();
  m_imgResult2->clear();
  m_viewResults->loadImageSets({}, "Hypo", {}, {});
  m_viewResults->hide();
  for (const char *name : {"Reco Results", "Reco Results(Ref)", "CutOuts"}) {
    const auto it = m_mBrowsers.find(name);
    if (it != m_mBrowsers.end() && it->second) it->second->hide();
  }
}

void REDEvad::redrawRunBoxes() {
  if (!run().m_bRunBoxesShown) return;
  m_imgSource->loadImage(run().m_qimgSource, run().m_imgGray);
  m_imgSource->display();
  for (size_t i = 0; i < run().m_vRunBoxes.size(); i++) {
    const Hypothesis &h = run().m_vRunBoxes[i];
    m_imgSource->drawRect(h.nBoxX1, h.nBoxY1, h.nBoxWidth, h.nBoxHeight, run().m_vRunBoxColours[i], true);
    const Hypothesis &t = run().m_vRunTightBoxes[i];
    if (m_bDrawTightBB && t.nBoxWidth > 0)
      m_imgSource->drawRect(t.nBoxX1, t.nBoxY1, t.nBoxWidth, t.nBoxHeight, QColor(250, 250, 0),
                            true);
  }
  letEventsRun();
}
