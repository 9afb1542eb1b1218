/*
 * Chooses the dialog the core talks through and supplies the console form. UserDialog looks first
 * at the calling thread's own dialog, then at the program-wide one, then at a console dialog made
 * on first use. Both setters only swap a pointer and return the old one, so installs are undone by
 * passing that value back, innermost first. The console form prints to stderr and answers each
 * question from AssumeYes without reading input.
 */
#include "base/ThreadUserDialog.h"

#include <cstdio>

namespace vesk {

namespace {
TConsoleDialog& console_dialog() {
  static TConsoleDialog dialog;
  return dialog;
}
IUserDialog* g_dialog = nullptr;
// Each thread starts with null, so a thread with nothing installed falls through to the
// program-wide dialog.
thread_local IUserDialog* t_dialog = nullptr;

void print(const char* prefix, const std::string& text) {
  std::fprintf(stderr, "%s%s\n", prefix, text.c_str());
  std::fflush(stderr);
}
}  // namespace

// A thread-local dialog wins over one installed with SetUserDialog, and that one wins over the
// console form.
IUserDialog& UserDialog() { return t_dialog ? *t_dialog : g_dialog ? *g_dialog : console_dialog(); }

IUserDialog* SetThreadUserDialog(IUserDialog* dialog) {
  IUserDialog* previous = t_dialog;
  t_dialog = dialog;
  return previous;
}

IUserDialog* SetUserDialog(IUserDialog* dialog) {
  IUserDialog* previous = g_dialog;
  g_dialog = dialog;
  return previous;
}

void TConsoleDialog::Error(const std::string& text) {
  ++ErrorCount;
  print("Error: ", text);
}

void TConsoleDialog::Warning(const std::string& text) {
  ++WarningCount;
  print("Warning: ", text);
}

void TConsoleDialog::Information(const std::string& text) {
  if (!Quiet) print("", text);
}

TDialogAnswer TConsoleDialog::YesNo(const std::string& text) {
  // Each question gets its safe default (No, Cancel, No, Cancel) unless AssumeYes is set, and the
  // printed line shows the answer given, e.g. "Question: Overwrite? -> No".
  TDialogAnswer a = AssumeYes ? TDialogAnswer::Yes : TDialogAnswer::No;
  print("Question: ", text + (AssumeYes ? " -> Yes" : " -> No"));
  return a;
}

TDialogAnswer TConsoleDialog::YesNoCancel(const std::string& text) {
  TDialogAnswer a = AssumeYes ? TDialogAnswer::Yes : TDialogAnswer::Cancel;
  print("Question: ", text + (AssumeYes ? " -> Yes" : " -> Cancel"));
  return a;
}

TDialogAnswer TConsoleDialog::YesNoYesToAll(const std::string& text) {
  TDialogAnswer a = AssumeYes ? TDialogAnswer::YesToAll : TDialogAnswer::No;
  print("Question: ", text + (AssumeYes ? " -> Yes to all" : " -> No"));
  return a;
}

TDialogAnswer TConsoleDialog::OkCancel(const std::string& text) {
  TDialogAnswer a = AssumeYes ? TDialogAnswer::OK : TDialogAnswer::Cancel;
  print("Question: ", text + (AssumeYes ? " -> OK" : " -> Cancel"));
  return a;
}

}  // namespace vesk
