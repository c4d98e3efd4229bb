#ifndef RECOGNITION_WINDOWACTION_H
#define RECOGNITION_WINDOWACTION_H

// The one guard of the window. Everything that runs images or changes the
// detectors, the test image or what is shown of a result (a run, a series,
// loading, saving, showing) is a WindowAction, and one at a time:
// - The first one takes the window: the controls that would start another
//   one are disabled (Quit stays), the mouse shows a busy cursor, the status
//   line says what is being done, and every line it writes to the error
//   stream is also kept; when it ends the status line shows those lines, or
//   its result when there were none. The terminal output stays as it is.
// - One started by the code of the action in progress (the image loading of
//   a run) is part of it: it hands its progress and result to the first.
// - One reached while the window answers events during an action (a click
//   the window keeps answering while it paints, a slot called from a timer)
//   is refused with a word on the status line and must do nothing.
// When the first one ends after Quit or a close was asked for, the program
// ends. Headless windows keep the guard without showing anything; the runs
// of images on threads of their own (ImageRunScope) are left alone.

#include <QPointer>
#include <QString>
#include <memory>

class REDEvad;
class ReportTee;
class QWidget;

class WindowAction {
public:
  // A run of images (what Quit waits for is the current image), or any
  // other task.
  enum Kind { Run, Task };
  // control names what was asked for, for the word of a refusal; working is
  // what the status line says meanwhile (none: see working()).
  WindowAction(REDEvad &window, Kind kind, const QString &control,
               const QString &working = QString());
  ~WindowAction();
  WindowAction(const WindowAction &) = delete;
  WindowAction &operator=(const WindowAction &) = delete;

  // The action must do nothing: another one is in progress.
  bool refused() const { return m_refused; }
  Kind kind() const { return m_kind; }
  // Starts showing what is being done, when nothing was shown yet (after a
  // file dialog, say).
  void working(const QString &text);
  // What the status line says when the action ends without an error line.
  void setResult(const QString &text);
  // Progress of a long action ("image 2 of 5: ...").
  void progress(const QString &text);

private:
  REDEvad &m_window;
  Kind m_kind;
  bool m_refused = false;
  WindowAction *m_first = nullptr;  // the action that reports (none when refused)
  bool m_shown = false;             // busy cursor set and the error lines kept
  QString m_result;
  std::unique_ptr<ReportTee> m_tee;
  QPointer<QWidget> m_focus;        // given back when the controls are enabled again
};

#endif
