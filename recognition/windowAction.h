#ifndef RECOGNITION_WINDOWACTION_H
#define RECOGNITION_WINDOWACTION_H

// One action the user started in the window (loading, a run, a series):
// while it lives the mouse shows a busy cursor, the status line says what is
// being done, and every line the action writes to the error stream is also
// kept; when it ends the status line shows those lines, or the action's
// result when there were none. The terminal output stays as it is. Actions
// started inside another one leave the status line to the outer one;
// headless windows are left alone.

#include <QString>
#include <memory>

class REDEvad;
class ReportTee;

class WindowAction {
public:
  WindowAction(REDEvad &window, const QString &working);
  ~WindowAction();
  WindowAction(const WindowAction &) = delete;
  WindowAction &operator=(const WindowAction &) = delete;

  // What the status line says when the action ends without an error line.
  void setResult(const QString &text) { m_result = text; }
  // Progress of a long action ("image 2 of 5: ...").
  void progress(const QString &text);
  bool active() const { return m_active; }

private:
  REDEvad &m_window;
  bool m_active;
  QString m_result;
  std::unique_ptr<ReportTee> m_tee;
};

#endif
