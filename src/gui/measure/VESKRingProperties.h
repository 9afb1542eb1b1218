// "Tree ring properties": one ring of a series (width, earlywood and latewood widths, comment
// flags and text), shown in a display unit and stored back in the series' own unit.
#pragma once

#include <QDialog>

#include "model/VESKDataTypes.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vesk::gui {

class TFloatSpinEdit;

class TfrmVESKRingProperties : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmVESKRingProperties(QWidget* parent = nullptr);

  // Shows the ring modally with the caption "VESKWin - " + title; the widths appear multiplied
  // by scaleFactor. OK stores the fields back (widths divided by the factor, rounded half to
  // even; earlywood and latewood only when shown) and returns true; Cancel or Esc changes
  // nothing and returns false.
  bool Execute(const QString& title, TDataValue& value, double scaleFactor, bool showEarlyLatewood);

  // The steps of Execute, for callers and tests that drive the dialog themselves.
  void LoadFields(const QString& title, const TDataValue& value, double scaleFactor,
                  bool showEarlyLatewood);
  void StoreFields(TDataValue& value) const;

  TFloatSpinEdit* RingWidthField() const { return width_; }
  TFloatSpinEdit* EarlywoodField() const { return early_; }
  TFloatSpinEdit* LatewoodField() const { return late_; }
  QLineEdit* FlagsField() const { return flags_; }
  QLineEdit* CommentField() const { return comment_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TFloatSpinEdit* width_;
  TFloatSpinEdit* early_;
  TFloatSpinEdit* late_;
  QLabel* earlyLabel_;
  QLabel* lateLabel_;
  QLineEdit* flags_;
  QLineEdit* comment_;
  QPushButton* ok_;
  QPushButton* cancel_;
  double scale_ = 1.0;
  bool earlyLate_ = false;
};

}  // namespace vesk::gui
