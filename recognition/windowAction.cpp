#include "recognition/windowAction.h"

#include "ImageContent/report.h"
#include "recognition/redevad.h"

#include <QApplication>

namespace {
WindowAction *outermost = nullptr; // the action that reports, while one runs
} // namespace

WindowAction::WindowAction(REDEvad &window, const QString &working)
    : m_window(window), m_active(window.m_bShowGUI && !outermost),
      m_outer(outermost ? outermost : this) {
  if (!m_active)
    return;
  outermost = this;
  m_tee = std::make_unique<ReportTee>();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_window.showStatus(working);
}

void WindowAction::setResult(const QString &text) {
  if (m_outer != this)
    m_outer->setResult(text);
  else
    m_result = text;
}

void WindowAction::progress(const QString &text) {
  if (m_outer != this)
    m_outer->progress(text);
  else if (m_active)
    m_window.showStatus(text);
}

WindowAction::~WindowAction() {
  if (!m_active)
    return;
  outermost = nullptr;
  QApplication::restoreOverrideCursor();
  const QString errors = QString::fromLocal8Bit(m_tee->text().c_str()).trimmed();
  m_tee.reset();
  if (!errors.isEmpty())
    m_window.showStatus(errors, true);
  else
    m_window.showStatus(m_result);
}

RunInProgress::RunInProgress(REDEvad &window)
    : m_window(window), m_outermost(!window.m_bRunning) {
  if (!m_outermost) return;
  m_window.m_bRunning = true;
  m_window.setRunControlsEnabled(false);
}

RunInProgress::~RunInProgress() {
  if (!m_outermost) return;
  m_window.m_bRunning = false;
  m_window.setRunControlsEnabled(true);
  if (m_window.m_bQuitAsked) m_window.endProgram();
}
