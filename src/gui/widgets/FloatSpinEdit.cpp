/*
 * A spin box for real numbers whose value lives only in its line-edit text. Value parses that text
 * on every call. Keys are filtered as they are typed, and the text is rewritten clamped and in
 * shortest form on Enter, focus out, stepping and fixup.
 */
#include "widgets/FloatSpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <cmath>

namespace vesk::gui {

TFloatSpinEdit::TFloatSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(true);
  lineEdit()->setText("0");
}

double TFloatSpinEdit::clamp(double v) const {
  // Equal bounds, as both at 0, mean no range at all.
  if (min_ == max_) return v;
  return std::min(std::max(v, min_), max_);
}

namespace {
QLocale numberLocale() {
  QLocale loc;
  // Without group separators, formatted text parses back to the same value.
  loc.setNumberOptions(QLocale::OmitGroupSeparator);
  return loc;
}
}  // namespace

QString TFloatSpinEdit::format(double v) const {
  // Shortest form shows 0.1 as "0.1", not with seventeen digits.
  return numberLocale().toString(v, 'g', QLocale::FloatingPointShortest);
}

namespace {
bool parseNumber(const QString& raw, double& v) {
  QLocale loc = numberLocale();
  QString text = raw.trimmed();
  // Group separators are stripped first. When the locale parse fails, the C-locale parse is tried,
  // so "1.5" is still accepted under a comma locale. Infinite and NaN values are refused.
  text.remove(loc.groupSeparator());
  bool ok = false;
  v = loc.toDouble(text, &ok);
  if (!ok) v = text.toDouble(&ok);
  return ok && std::isfinite(v);
}
}  // namespace

double TFloatSpinEdit::Value() const {
  double v = 0;
  // Unparsable text, such as a lone "-", reads as min_, so a rewrite turns it into the minimum.
  return parseNumber(lineEdit()->text(), v) ? v : min_;
}

bool TFloatSpinEdit::HasNumber() const {
  double v = 0;
  return parseNumber(lineEdit()->text(), v);
}

void TFloatSpinEdit::SetValue(double value) { lineEdit()->setText(format(clamp(value))); }

void TFloatSpinEdit::SetEditorEnabled(bool on) {
  editorEnabled_ = on;
  lineEdit()->setReadOnly(!on || isReadOnly());
}

void TFloatSpinEdit::rewrite() { SetValue(Value()); }

void TFloatSpinEdit::stepBy(int steps) {
  if (isReadOnly()) {
    QApplication::beep();
    return;
  }
  // With an increment of 0.5, one step up from 2.5 gives 3.0, then clamped by SetValue.
  SetValue(Value() + steps * increment_);
}

QAbstractSpinBox::StepEnabled TFloatSpinEdit::stepEnabled() const {
  return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

// The text is checked key by key (keyPressEvent); anything typed stays until it is rewritten.
QValidator::State TFloatSpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

void TFloatSpinEdit::fixup(QString& input) const { input = format(clamp(Value())); }

void TFloatSpinEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      // The arrow keys are consumed even when stepping by keys is off.
      if (upDownKeys_) stepBy(event->key() == Qt::Key_Up ? 1 : -1);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The text is rewritten before the base class sees Enter, so what follows reads normalized
      // text.
      rewrite();
      QAbstractSpinBox::keyPressEvent(event);
      return;
    default:
      break;
  }
  QString text = event->text();
  bool isControl = text.isEmpty() || text.at(0).category() == QChar::Other_Control ||
                   (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (!isControl) {
    QChar c = text.at(0);
    // Only digits, signs and the locale's decimal point may be typed; editing keys and Ctrl or Alt
    // shortcuts pass unfiltered.
    bool allowed = c.isDigit() || c == '+' || c == '-' ||
                   text == QLocale().decimalPoint();
    if (!allowed || !editorEnabled_) {
      QApplication::beep();
      return;
    }
  }
  QAbstractSpinBox::keyPressEvent(event);
}

void TFloatSpinEdit::focusOutEvent(QFocusEvent* event) {
  // The text is normalized before the base class handles losing focus.
  rewrite();
  QAbstractSpinBox::focusOutEvent(event);
}

}  // namespace vesk::gui
