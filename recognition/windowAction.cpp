#include "recognition/windowAction.h"

#include "ImageContent/report.h"
#include "recognition/redevad.h"

#include <QApplication>

namespace {
int depth = 0; // actions alive now; only the outermost reports
} // namespace

WindowAction::WindowAction(REDEvad &window, const QString &working)
    : m_window(window), m_active(window.m_bShowGUI && depth == 0) {
  ++depth;
  if (!m_active)
    return;
  m_tee = std::make_unique<ReportTee>();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_window.showStatus(working);
}

void WindowAction::progress(const QString &text) {
  if (m_active)
    m_window.showStatus(text);
}

WindowAction::~WindowAction() {
  --depth;
  if (!m_active)
    return;
  QApplication::restoreOverrideCursor();
  const QString errors = QString::fromLocal8Bit(m_tee->text().c_str()).trimmed();
  m_tee.reset();
  if (!errors.isEmpty())
    m_window.showStatus(errors, true);
  else
    m_window.showStatus(m_result);
}
