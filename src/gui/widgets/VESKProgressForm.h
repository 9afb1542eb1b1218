// The small progress window of long computations that run on the GUI thread. Holding Escape
// while the computation reports sets the cancel flag that the reports return.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include "base/Progress.h"

class QLabel;
class QProgressBar;
class QStatusBar;

namespace vesk::gui {

class TfrmVESKProgress : public QDialog, public IProgress {
  Q_OBJECT
 public:
  explicit TfrmVESKProgress(QWidget* parent = nullptr);
  ~TfrmVESKProgress() override;

  void InitProgress(const std::string& title, const std::string& info, const std::string& status,
                    int maxValue) override;
  bool ChangeProgress(int value) override;
  bool ChangeStatus(const std::string& status) override;
  bool ChangeProgressAndStatus(int value, const std::string& status) override;
  bool ChangeInfo(const std::string& info) override;
  void ExitProgress() override;

  // What the window shows, for the tests.
  QString InfoText() const;
  QString StatusText() const;
  int Position() const;
  int Maximum() const;
  int Percent() const;
  bool Continue() const { return continue_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool checkContinue();

  QLabel* info_;
  QProgressBar* gauge_;
  QStatusBar* status_;
  bool continue_ = true;
  bool escapeDown_ = false;
  bool filtering_ = false;
  QElapsedTimer sinceEvents_;  // since the events were last handled
  bool due_ = true;            // whether this report handles the events and paints
};

}  // namespace vesk::gui
