/*
 * Guards the window as a scoped object. Construction does one of three things: it takes the
 * window's m_action slot as the first action, joins the action already holding it as a nested one,
 * or marks itself refused. Nested actions forward working, setResult and progress to the first, so
 * only the first touches the cursor, the status line and the ReportTee that keeps error lines. The
 * first action's destructor frees the slot and restores the status line, cursor, controls and
 * focus. It then ends the program if Quit was asked.
 */
#include "recognition/windowAction.h"

#include "ImageContent/report.h"
#include "recognition/redevad.h"

#include <QApplication>
#include <exception>

WindowAction::WindowAction(REDEvad &window, Kind kind, const QString &control,
                           const QString &working)
    : m_window(window), m_kind(kind) {
  // A run on a thread of its own shows nothing and answers no event.
  if (window.inOwnRun()) return;
  if (WindowAction *first = window.m_action) {
    if (window.m_nAnswering > 0) {
      m_refused = true;
      window.showStatus("Busy: " + control + " has to wait until " +
                            (first->kind() == Run
                                 ? "the run in progress ends (\"Quit\" ends the program after "
                                   "the current image)."
                                 : "what is in progress ends."),
                        true);
      return;
    }
    // A nested action stores a raw pointer to the first, so it must end before the first does; it
    // never writes m_action.
    m_first = first;
    if (!working.isEmpty()) m_first->working(working);
    return;
  }
  // The program is ending: nothing new starts.
  if (window.m_bQuitAsked) {
    m_refused = true;
    return;
  }
  m_first = this;
  // The slot stays taken until this object's destructor clears it, which is what turns later
  // constructions into nested or refused ones.
  window.m_action = this;
  if (window.m_bShowGUI) {
    // The focus widget is captured before the controls are disabled, so the destructor can hand it
    // back.
    m_focus = QApplication::focusWidget();
    window.setRunControlsEnabled(false);
  }
  if (!working.isEmpty()) this->working(working);
}

void WindowAction::working(const QString &text) {
  if (m_first && m_first != this) {
    m_first->working(text);
    return;
  }
  // Refused actions have a null m_first and stop here. A repeated call on the first does nothing,
  // and a headless window never creates the tee.
  if (m_first != this || m_shown || !m_window.m_bShowGUI) return;
  m_shown = true;
  // Error lines are kept only from this point on, so lines written before working() are not shown
  // at the end.
  m_tee = std::make_unique<ReportTee>();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_window.showStatus(text);
}

void WindowAction::setResult(const QString &text) {
  if (m_first && m_first != this)
    m_first->setResult(text);
  else
    m_result = text;
}

void WindowAction::progress(const QString &text) {
  if (m_first && m_first != this)
    m_first->progress(text);
  else if (m_shown)
    m_window.showStatus(text);
}

WindowAction::~WindowAction() {
  // Refused and nested actions have nothing to undo.
  if (m_first != this) return;
  m_window.m_action = nullptr;
  if (m_shown) {
    QApplication::restoreOverrideCursor();
    // m_tee exists whenever m_shown is set, since working() sets both together. Any kept error
    // text, once trimmed, takes the status line instead of m_result.
    const QString errors = QString::fromLocal8Bit(m_tee->text().c_str()).trimmed();
    m_tee.reset();
    if (!errors.isEmpty())
      m_window.showStatus(errors, true);
    else
      m_window.showStatus(m_result);
  }
  // This runs even when working() never showed anything, because the constructor disabled the
  // controls whenever the GUI is shown.
  if (m_window.m_bShowGUI) {
    m_window.setRunControlsEnabled(true);
    if (m_focus && m_focus->isEnabled()) m_focus->setFocus();
  }
  // An exception on its way out ends the program by itself.
  if (m_window.m_bQuitAsked && std::uncaught_exceptions() == 0) m_window.endProgram();
}
