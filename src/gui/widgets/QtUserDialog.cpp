/*
 * Answers the core's messages and questions with modal message boxes titled with the application
 * name. Every method goes through show, which runs the box and returns the pressed button. The
 * questions then pass that button through answer, which maps it onto TDialogAnswer and falls back
 * to a per-question result for any other value.
 */
#include "widgets/QtUserDialog.h"

#include <QApplication>
#include <QMessageBox>

namespace vesk::gui {

namespace {

QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const std::string& text,
                                 QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton,
                                 QMessageBox::StandardButton escapeButton) {
  QMessageBox box(icon, QApplication::applicationName(), QString::fromStdString(text), buttons,
                  parent);
  box.setDefaultButton(defaultButton);
  // The escape button is what Esc returns, so the escape choice passed by each question decides
  // what dismissing the box means.
  box.setEscapeButton(escapeButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

TDialogAnswer answer(QMessageBox::StandardButton b, TDialogAnswer closed) {
  switch (b) {
    case QMessageBox::Yes: return TDialogAnswer::Yes;
    case QMessageBox::No: return TDialogAnswer::No;
    case QMessageBox::Cancel: return TDialogAnswer::Cancel;
    case QMessageBox::YesToAll: return TDialogAnswer::YesToAll;
    case QMessageBox::Ok: return TDialogAnswer::OK;
    // Any other button value maps to the caller's closed answer.
    default: return closed;
  }
}

}  // namespace

void TQtUserDialog::Error(const std::string& text) {
  show(parent_, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtUserDialog::Warning(const std::string& text) {
  show(parent_, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtUserDialog::Information(const std::string& text) {
  show(parent_, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok,
       QMessageBox::Ok);
}

TDialogAnswer TQtUserDialog::YesNo(const std::string& text) {
  // Shown with a warning icon rather than a question icon; Yes is the default, and Esc gives No.
  return answer(show(parent_, QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No,
                     QMessageBox::Yes, QMessageBox::No),
                TDialogAnswer::No);
}

TDialogAnswer TQtUserDialog::YesNoCancel(const std::string& text) {
  // Yes is the default, and Esc gives Cancel.
  return answer(show(parent_, QMessageBox::Question, text,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                     QMessageBox::Cancel),
                TDialogAnswer::Cancel);
}

TDialogAnswer TQtUserDialog::YesNoYesToAll(const std::string& text) {
  // YesToAll comes back as its own answer; Esc gives No.
  return answer(show(parent_, QMessageBox::Question, text,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll, QMessageBox::Yes,
                     QMessageBox::No),
                TDialogAnswer::No);
}

TDialogAnswer TQtUserDialog::OkCancel(const std::string& text) {
  // Ok maps to OK; Esc gives Cancel.
  return answer(show(parent_, QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel,
                     QMessageBox::Ok, QMessageBox::Cancel),
                TDialogAnswer::Cancel);
}

}  // namespace vesk::gui
