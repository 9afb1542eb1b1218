/*
 * Shows a small, fixed-size, always-on-top dialog for a computation that runs on the GUI thread
 * and reports through the IProgress calls. InitProgress resets the cancel state, sets the gauge
 * and texts, centres the dialog and installs an application-wide event filter. ExitProgress
 * removes the filter and hides the dialog. While the filter is in place, keyboard, mouse, wheel
 * and shortcut events are swallowed, and only the Escape state is kept. Every Change call first
 * runs checkContinue, which may pump the event loop, and then updates its widget. It repaints that
 * widget only on the rounds where events were handled.
 */
#include "widgets/VESKProgressForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace vesk::gui {

// The title bar shows only the title, with no close or minimise buttons, so the user cannot close
// the window while the job runs.
TfrmVESKProgress::TfrmVESKProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
  setObjectName("frmVESKProgress");
  setWindowTitle("VESKWin");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 0);
  info_ = new QLabel(this);
  info_->setAlignment(Qt::AlignCenter);
  info_->setFixedWidth(201);
  gauge_ = new QProgressBar(this);
  gauge_->setFixedSize(201, 25);
  // A range of 0..1 keeps the gauge empty until InitProgress sets the real maximum.
  gauge_->setRange(0, 1);
  gauge_->setValue(0);
  gauge_->setFormat("%p%");
  status_ = new QStatusBar(this);
  status_->setSizeGripEnabled(false);
  layout->addWidget(info_);
  layout->addWidget(gauge_);
  layout->addWidget(status_);
  setFixedSize(217, 92);
}

TfrmVESKProgress::~TfrmVESKProgress() {
  // If the dialog is destroyed between InitProgress and ExitProgress, the application-wide filter
  // would otherwise still point at it.
  if (filtering_) qApp->removeEventFilter(this);
}

void TfrmVESKProgress::InitProgress(const std::string& title, const std::string& info,
                                    const std::string& status, int maxValue) {
  // Reset on every run so that a cancel or a held Escape from the previous run does not stop this
  // one.
  continue_ = true;
  escapeDown_ = false;
  // A maximum of zero or less becomes 1, because QProgressBar shows a busy indicator when the
  // minimum and maximum are both 0.
  gauge_->setRange(0, maxValue > 0 ? maxValue : 1);
  gauge_->setValue(0);
  setWindowTitle(QString::fromStdString("VESKWin - " + title));
  info_->setText(QString::fromStdString(info));
  status_->showMessage(QString::fromStdString(status));
  // Centres the dialog on the parent's top-level window, not on the parent widget itself.
  if (parentWidget()) {
    QRect r = parentWidget()->window()->geometry();
    move(r.center() - QPoint(width() / 2, height() / 2));
  }
  // The filter is installed once per run; ExitProgress removes it and clears the flag.
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
  show();
  raise();
  repaint();
  // Lets the dialog paint before the job starts, without delivering clicks or keys that came in
  // meanwhile.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Starting the timer here means the first report handles events only after 20 ms have passed.
  sinceEvents_.start();
}

// While the computation runs, user input is not dispatched to the windows (they must not
// change the data under the computation); only the state of the Escape key is kept.
bool TfrmVESKProgress::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Auto-repeats are ignored, so only a real press or release changes the Escape state. Every
      // other key is swallowed as well.
      if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
        escapeDown_ = event->type() == QEvent::KeyPress;
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
      return true;
    default:
      // Paint, timer and other non-input events still pass, so the windows keep drawing while
      // input is blocked.
      return QDialog::eventFilter(watched, event);
  }
}

// The events are handled and the window painted at most every 20 ms: a job that reports
// thousands of short steps (a sample against a library) spends its time on the steps, not on
// painting, and still answers Escape at once.
bool TfrmVESKProgress::checkContinue() {
  // A timer that was never started counts as due, so a report made before InitProgress still
  // handles events.
  due_ = !sinceEvents_.isValid() || sinceEvents_.elapsed() >= 20;
  if (due_) {
    QCoreApplication::processEvents();
    sinceEvents_.start();
  }
  // Once cleared, continue_ stays false until the next InitProgress, even after Escape is
  // released.
  if (continue_ && escapeDown_) continue_ = false;
  return continue_;
}

bool TfrmVESKProgress::ChangeProgress(int value) {
  bool result = checkContinue();
  gauge_->setValue(value);
  // setValue only schedules a paint. The immediate repaint is forced only on due rounds, because
  // no event loop runs between reports.
  if (due_) gauge_->repaint();
  return result;
}

bool TfrmVESKProgress::ChangeStatus(const std::string& status) {
  bool result = checkContinue();
  status_->showMessage(QString::fromStdString(status));
  if (due_) status_->repaint();
  return result;
}

bool TfrmVESKProgress::ChangeProgressAndStatus(int value, const std::string& status) {
  bool result = checkContinue();
  gauge_->setValue(value);
  status_->showMessage(QString::fromStdString(status));
  if (due_) {
    gauge_->repaint();
    status_->repaint();
  }
  return result;
}

bool TfrmVESKProgress::ChangeInfo(const std::string& info) {
  bool result = checkContinue();
  info_->setText(QString::fromStdString(info));
  if (due_) info_->repaint();
  return result;
}

void TfrmVESKProgress::ExitProgress() {
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  // continue_ is left unchanged, so Continue() still tells after the run whether it was cancelled.
  hide();
}

QString TfrmVESKProgress::InfoText() const { return info_->text(); }
QString TfrmVESKProgress::StatusText() const { return status_->currentMessage(); }
int TfrmVESKProgress::Position() const { return gauge_->value(); }
int TfrmVESKProgress::Maximum() const { return gauge_->maximum(); }
int TfrmVESKProgress::Percent() const {
  int range = gauge_->maximum() - gauge_->minimum();
  // Integer percent of the range, truncated. For example, value 30 of 0..120 gives 30 * 100 / 120
  // = 25.
  return range > 0 ? (gauge_->value() - gauge_->minimum()) * 100 / range : 0;
}

}  // namespace vesk::gui
