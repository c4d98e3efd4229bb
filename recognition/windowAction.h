#ifndef RECOGNITION_WINDOWACTION_H
#define RECOGNITION_WINDOWACTION_H

// One action the user started in the window (loading, a run, a series):
// while it lives the mouse shows a busy cursor, the status line says what is
// being done, and every line the action writes to the error stream is also
// kept; when it ends the status line shows those lines, or the action's
// result when there were none. The terminal output stays as it is. An
// action started inside another one hands its progress and result to the
// outer one, which alone reports; headless windows are left alone.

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
  void setResult(const QString &text);
  // Progress of a long action ("image 2 of 5: ...").
  void progress(const QString &text);

private:
  REDEvad &m_window;
  bool m_active;
  WindowAction *m_outer; // the action that reports
  QString m_result;
  std::unique_ptr<ReportTee> m_tee;
};

// One run of the window (an image or a series, from a button or from the
// command line). While the outermost one lives, the controls that would
// start another run or change the detectors, their settings or the image
// are disabled, and their slots refuse with a word on the status line
// (REDEvad::refusedDuringRun): the window keeps painting during the run,
// so a click must not reach into it. When it ends after Quit or a close
// was asked for, the program ends.
class RunInProgress {
public:
  explicit RunInProgress(REDEvad &window);
  ~RunInProgress();
  RunInProgress(const RunInProgress &) = delete;
  RunInProgress &operator=(const RunInProgress &) = delete;

private:
  REDEvad &m_window;
  bool m_outermost;
};

#endif
