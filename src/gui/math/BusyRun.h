// A computation started from a dialog runs on the GUI thread: the progress window names it and
// the mouse pointer shows that the program is busy. Both step aside while the computation asks
// the user something, so that no message box sits under them.
#pragma once

#include <string>

#include "base/UserDialog.h"

namespace vesk::gui {

class TBusyRun : public IUserDialog {
 public:
  TBusyRun(const std::string& title, const std::string& info);
  ~TBusyRun() override;
  TBusyRun(const TBusyRun&) = delete;
  TBusyRun& operator=(const TBusyRun&) = delete;

  void Error(const std::string& text) override;
  void Warning(const std::string& text) override;
  void Information(const std::string& text) override;
  TDialogAnswer YesNo(const std::string& text) override;
  TDialogAnswer YesNoCancel(const std::string& text) override;
  TDialogAnswer YesNoYesToAll(const std::string& text) override;
  TDialogAnswer OkCancel(const std::string& text) override;

 // Steps aside while the computation opens a dialog of its own, and comes back.
  void Pause();
  void Resume();
  // Whether the computation told the user anything.
  bool Told() const { return told_; }

 private:
  template <class F>
  auto asked(F&& ask) {
    Pause();
    told_ = true;
    auto answer = ask(*previous_);
    Resume();
    return answer;
  }

  std::string title_, info_;
  IUserDialog* previous_;
  bool busy_ = false;
  bool told_ = false;
};

}  // namespace vesk::gui
