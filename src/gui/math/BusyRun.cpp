/*
 * Marks a stretch of work as busy while it lasts: a wait cursor and a progress display are shown.
 * The object is installed as the process's user dialog, and the previous dialog comes back on
 * destruction. Each message method hands a lambda calling the same IUserDialog method to `asked`.
 */
#include "math/BusyRun.h"

#include <QApplication>
#include <QCursor>

#include "base/Progress.h"

namespace vesk::gui {

TBusyRun::TBusyRun(const std::string& title, const std::string& info)
    : title_(title), info_(info), previous_(SetUserDialog(this)) {
  // Let the windows under the closed dialog repaint before the work starts.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  Resume();
}

TBusyRun::~TBusyRun() {
  // Pause comes before the old dialog is restored, so cursor and progress end while this object is
  // still installed.
  Pause();
  SetUserDialog(previous_);
}

void TBusyRun::Resume() {
  // The busy_ flag makes Resume and Pause idempotent, so override cursors stay balanced.
  if (busy_) return;
  busy_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Progress().InitProgress(title_, info_, "", 0);
}

void TBusyRun::Pause() {
  if (!busy_) return;
  busy_ = false;
  Progress().ExitProgress();
  QApplication::restoreOverrideCursor();
}

void TBusyRun::Error(const std::string& text) {
  asked([&](IUserDialog& d) { d.Error(text); return 0; });
}
void TBusyRun::Warning(const std::string& text) {
  asked([&](IUserDialog& d) { d.Warning(text); return 0; });
}
void TBusyRun::Information(const std::string& text) {
  asked([&](IUserDialog& d) { d.Information(text); return 0; });
}
TDialogAnswer TBusyRun::YesNo(const std::string& text) {
  return asked([&](IUserDialog& d) { return d.YesNo(text); });
}
TDialogAnswer TBusyRun::YesNoCancel(const std::string& text) {
  return asked([&](IUserDialog& d) { return d.YesNoCancel(text); });
}
TDialogAnswer TBusyRun::YesNoYesToAll(const std::string& text) {
  return asked([&](IUserDialog& d) { return d.YesNoYesToAll(text); });
}
TDialogAnswer TBusyRun::OkCancel(const std::string& text) {
  return asked([&](IUserDialog& d) { return d.OkCancel(text); });
}

}  // namespace vesk::gui
