#ifndef RECOGNITION_OUTSIDE_FILEDIALOGS_H
#define RECOGNITION_OUTSIDE_FILEDIALOGS_H

// The one way the recognition program and its libraries ask the user for
// file and directory names. Normally these open Qt's file dialogs; while a
// DialogScript is alive they answer from its script instead and record what
// was asked, so that tests can drive every dialog, cancelling included.
// An empty answer means the user cancelled.

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QWidget;

namespace FileDialogs {

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter);
QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter);
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter);
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir);

} // namespace FileDialogs

struct DialogRequest {
  enum Kind { Open, OpenMany, Save, Directory };
  Kind kind;
  QString caption, dir, filter;
};

// Scripted answers, used in order; one script at a time. A dialog asked for
// when the script is used up is answered as cancelled.
class DialogScript {
public:
  DialogScript();
  ~DialogScript();
  DialogScript(const DialogScript &) = delete;
  DialogScript &operator=(const DialogScript &) = delete;

  // The next dialog returns name (for "open many": a list of one name).
  DialogScript &answer(const QString &name);
  // The next dialog returns names (for a single-name dialog: the first one).
  DialogScript &answerMany(const QStringList &names);
  // The next dialog is cancelled.
  DialogScript &cancel();

  const std::vector<DialogRequest> &requests() const { return m_requests; }
  int unanswered() const { return static_cast<int>(m_answers.size()); }

  // Used by FileDialogs: records the request and takes the next answer.
  QStringList take(const DialogRequest &request);
  static DialogScript *active();

private:
  std::deque<QStringList> m_answers;
  std::vector<DialogRequest> m_requests;
  DialogScript *m_previous;
};

#endif
