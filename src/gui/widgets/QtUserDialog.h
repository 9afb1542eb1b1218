// Message boxes for the core's messages and questions.
#pragma once

#include "base/UserDialog.h"

class QWidget;

namespace vesk::gui {

// Shows every message as a modal box whose parent widget is parent_; parent_ may be null.
class TQtUserDialog : public IUserDialog {
 public:
  explicit TQtUserDialog(QWidget* parent = nullptr) : parent_(parent) {}
  // Affects only the boxes shown after the call.
  void SetParent(QWidget* parent) { parent_ = parent; }
  void Error(const std::string& text) override;
  void Warning(const std::string& text) override;
  void Information(const std::string& text) override;
  TDialogAnswer YesNo(const std::string& text) override;
  TDialogAnswer YesNoCancel(const std::string& text) override;
  TDialogAnswer YesNoYesToAll(const std::string& text) override;
  TDialogAnswer OkCancel(const std::string& text) override;

 private:
  // Not deleted here; the widget has to stay alive while boxes are shown over it.
  QWidget* parent_;
};

}  // namespace vesk::gui
