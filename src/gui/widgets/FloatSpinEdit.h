// Edit field for one floating-point number with up/down arrows, in the user's number format.
#pragma once

#include <QAbstractSpinBox>

namespace vesk::gui {

class TFloatSpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  Q_PROPERTY(double Value READ Value WRITE SetValue)
 public:
  explicit TFloatSpinEdit(QWidget* parent = nullptr);

  // The text read as a number; text that is no number reads as MinValue.
  double Value() const;
  // Whether the text is a number at all (Value() falls back to MinValue when it is not).
  bool HasNumber() const;
  // Stores the value, clamped when the bounds differ, as the shortest decimal text.
  void SetValue(double value);
  double MinValue() const { return min_; }
  double MaxValue() const { return max_; }
  void SetMinValue(double v) { min_ = v; }
  void SetMaxValue(double v) { max_ = v; }
  void SetRange(double lo, double hi) { min_ = lo; max_ = hi; }
  double Increment() const { return increment_; }
  void SetIncrement(double v) { increment_ = v; }
  bool EditorEnabled() const { return editorEnabled_; }
  void SetEditorEnabled(bool on);
  bool EnableUpDownKeys() const { return upDownKeys_; }
  void SetEnableUpDownKeys(bool on) { upDownKeys_ = on; }
  QLineEdit* LineEdit() const { return lineEdit(); }

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

 protected:
  StepEnabled stepEnabled() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  double clamp(double v) const;
  QString format(double v) const;
  void rewrite();

  double min_ = 0, max_ = 0, increment_ = 1;
  bool editorEnabled_ = true;
  bool upDownKeys_ = true;
};

}  // namespace vesk::gui
