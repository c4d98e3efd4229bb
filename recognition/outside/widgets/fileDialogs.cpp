/*
 * Sends the program's file dialogs through a script when one is active, so that runs without a
 * user can answer them. Each DialogScript makes itself the active script on construction and
 * restores the one before it on destruction, so scripts nest and must be destroyed in reverse
 * order. Each dialog call records its request in the active script and takes the next queued
 * answer; with no script, the Qt dialog is shown.
 */
#include "recognition/outside/widgets/fileDialogs.h"

#include <QFileDialog>

namespace {
DialogScript *g_script = nullptr;

// Dialogs that return one name use the first name of an answer, and an empty answer gives an empty
// name.
QString first(const QStringList &names) { return names.isEmpty() ? QString() : names.front(); }
} // namespace

DialogScript::DialogScript() : m_previous(g_script) { g_script = this; }
DialogScript::~DialogScript() { g_script = m_previous; }

DialogScript &DialogScript::answer(const QString &name) {
  m_answers.push_back(QStringList{name});
  return *this;
}

DialogScript &DialogScript::answerMany(const QStringList &names) {
  m_answers.push_back(names);
  return *this;
}

DialogScript &DialogScript::cancel() {
  m_answers.push_back(QStringList());
  return *this;
}

// Every request is recorded, answered or not. With no answers left the result is an empty list,
// the same as a queued cancel.
QStringList DialogScript::take(const DialogRequest &request) {
  m_requests.push_back(request);
  if (m_answers.empty())
    return QStringList();
  QStringList a = m_answers.front();
  m_answers.pop_front();
  return a;
}

DialogScript *DialogScript::active() { return g_script; }

namespace FileDialogs {

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter) {
  if (DialogScript *s = DialogScript::active())
    return first(s->take({DialogRequest::Open, caption, dir, filter}));
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter) {
  if (DialogScript *s = DialogScript::active())
    return s->take({DialogRequest::OpenMany, caption, dir, filter});
  return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter) {
  if (DialogScript *s = DialogScript::active())
    return first(s->take({DialogRequest::Save, caption, dir, filter}));
  return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir) {
  if (DialogScript *s = DialogScript::active())
    return first(s->take({DialogRequest::Directory, caption, dir, QString()}));
  return QFileDialog::getExistingDirectory(parent, caption, dir);
}

} // namespace FileDialogs
