// How the core talks to the user. The desktop program answers with message boxes, the
// command line with stderr and its flags, the tests with a scripted fake. The texts handed
// in are the program's exact messages; a line break inside a message is "\n".
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace vesk {

enum class TDialogAnswer { Yes, No, Cancel, YesToAll, OK };

enum class TDialogKind { Error, Warning, Information, YesNo, YesNoCancel, YesNoYesToAll, OkCancel };

class IUserDialog {
 public:
  virtual ~IUserDialog() = default;
  virtual void Error(const std::string& text) = 0;
  virtual void Warning(const std::string& text) = 0;
  virtual void Information(const std::string& text) = 0;
  // Each confirmation returns the button pressed; closing the box counts as No (Cancel
  // where the box has one).
  virtual TDialogAnswer YesNo(const std::string& text) = 0;
  virtual TDialogAnswer YesNoCancel(const std::string& text) = 0;
  virtual TDialogAnswer YesNoYesToAll(const std::string& text) = 0;
  virtual TDialogAnswer OkCancel(const std::string& text) = 0;
};

// The dialog the core uses right now. Never null: without an installed one, messages go to
// stderr and every question gets its default answer (see TConsoleDialog).
IUserDialog& UserDialog();
// Installs a dialog (null restores the console one) and returns the previous one.
IUserDialog* SetUserDialog(IUserDialog* dialog);

// Installs a dialog for the lifetime of the guard.
class TUserDialogScope {
 public:
  explicit TUserDialogScope(IUserDialog* dialog) : previous_(SetUserDialog(dialog)) {}
  ~TUserDialogScope() { SetUserDialog(previous_); }
  TUserDialogScope(const TUserDialogScope&) = delete;
  TUserDialogScope& operator=(const TUserDialogScope&) = delete;

 private:
  IUserDialog* previous_;
};

// Console form: every message on stderr ("Error: ...", "Warning: ..."), information on
// stderr too so that stdout stays the command's own output. Questions are not asked: they
// get the configured answers (the command line maps --yes / --no to them).
class TConsoleDialog : public IUserDialog {
 public:
  void Error(const std::string& text) override;
  void Warning(const std::string& text) override;
  void Information(const std::string& text) override;
  TDialogAnswer YesNo(const std::string& text) override;
  TDialogAnswer YesNoCancel(const std::string& text) override;
  TDialogAnswer YesNoYesToAll(const std::string& text) override;
  TDialogAnswer OkCancel(const std::string& text) override;

  bool Quiet = false;             // suppress information messages
  bool AssumeYes = false;         // answer Yes / Yes to all / OK instead of the safe default
  int ErrorCount = 0;
  int WarningCount = 0;
};

// Test double: records every message with its kind and answers questions from a script.
// An unscripted question gets `DefaultAnswer`.
class TScriptedDialog : public IUserDialog {
 public:
  struct TMessage {
    TDialogKind Kind;
    std::string Text;
  };
  void Error(const std::string& text) override { Messages.push_back({TDialogKind::Error, text}); }
  void Warning(const std::string& text) override { Messages.push_back({TDialogKind::Warning, text}); }
  void Information(const std::string& text) override {
    Messages.push_back({TDialogKind::Information, text});
  }
  TDialogAnswer YesNo(const std::string& text) override { return ask(TDialogKind::YesNo, text); }
  TDialogAnswer YesNoCancel(const std::string& text) override {
    return ask(TDialogKind::YesNoCancel, text);
  }
  TDialogAnswer YesNoYesToAll(const std::string& text) override {
    return ask(TDialogKind::YesNoYesToAll, text);
  }
  TDialogAnswer OkCancel(const std::string& text) override { return ask(TDialogKind::OkCancel, text); }

  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& m : Messages) out.push_back(m.Text);
    return out;
  }
  size_t Count(TDialogKind kind) const {
    size_t n = 0;
    for (const auto& m : Messages) n += m.Kind == kind;
    return n;
  }

  std::vector<TMessage> Messages;
  std::deque<TDialogAnswer> Answers;
  TDialogAnswer DefaultAnswer = TDialogAnswer::No;

 private:
  TDialogAnswer ask(TDialogKind kind, const std::string& text) {
    Messages.push_back({kind, text});
    if (Answers.empty()) return DefaultAnswer;
    TDialogAnswer a = Answers.front();
    Answers.pop_front();
    return a;
  }
};

}  // namespace vesk
