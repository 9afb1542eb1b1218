/*
 * Shows and edits one tree ring in a modal dialog. LoadFields multiplies the stored integer widths
 * by a scale factor for display, shows or hides the earlywood and latewood rows, and remembers
 * both choices. StoreFields divides the shown values back by that factor and rounds them to
 * integers, so LoadFields must run first. Execute chains the two around exec and writes nothing
 * when the dialog is cancelled.
 */
#include "measure/VESKRingProperties.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "math/MathFunc.h"
#include "widgets/FloatSpinEdit.h"
#include "widgets/GuiCommon.h"

namespace vesk::gui {

namespace {

// Bound for the width fields, used on both sides so that large negative values are not clipped
// either.
constexpr double kMaxWidth = 99999999;

// A stored value in display units. The product is trimmed to a few decimals so that, say,
// 1234 × 0.1 reads "123.4" and not the binary neighbour "123.40000000000001".
double displayed(int64_t stored, double factor) {
  double v = static_cast<double>(stored) * factor;
  double trimmed = std::round(v * 1e6) / 1e6;
  // When v is so large that v × 1e6 overflows to infinity, the untrimmed product is returned
  // instead.
  return std::isfinite(trimmed) ? trimmed : v;
}

int64_t stored(double shown, double factor) {
  // A zero or non-finite factor cannot be divided by, so the shown value is rounded as it stands.
  // With factor 0.1, a shown 123.4 divides to a value near 1234 and is stored as 1234.
  if (factor == 0 || !std::isfinite(factor)) return Round(shown);
  return Round(shown / factor);
}

TFloatSpinEdit* widthField(QWidget* parent) {
  auto* field = new TFloatSpinEdit(parent);
  // Only the maximum is a rule; negative values (indices, residuals) must survive unchanged.
  field->SetRange(-kMaxWidth, kMaxWidth);
  field->SetIncrement(1);
  field->SetEnableUpDownKeys(true);
  return field;
}

}  // namespace

TfrmVESKRingProperties::TfrmVESKRingProperties(QWidget* parent) : QDialog(parent) {
  setObjectName("frmVESKRingProperties");
  setWindowTitle("VESKWin - Tree ring properties");
  SetTag(this, 400);

  auto* form = new QFormLayout;
  // The label becomes the field's buddy, so its mnemonic moves focus to the field. It is returned
  // so the earlywood and latewood labels can be hidden together with their fields.
  auto addRow = [&](const QString& caption, int tag, QWidget* field) {
    auto* label = new QLabel(caption, this);
    SetTag(label, tag);
    label->setBuddy(field);
    form->addRow(label, field);
    return label;
  };
  width_ = widthField(this);
  width_->setObjectName("RingWidth");
  early_ = widthField(this);
  early_->setObjectName("EarlywoodWidth");
  late_ = widthField(this);
  late_->setObjectName("LatewoodWidth");
  flags_ = new QLineEdit(this);
  flags_->setObjectName("CommentFlags");
  comment_ = new QLineEdit(this);
  comment_->setObjectName("CommentText");
  addRow("Ring width:", 401, width_);
  earlyLabel_ = addRow("Earlywood width:", 402, early_);
  lateLabel_ = addRow("Latewood width:", 403, late_);
  addRow("Comment flags:", 404, flags_);
  addRow("Comment text:", 405, comment_);

  ok_ = new QPushButton("&OK", this);
  SetTag(ok_, 410);
  // OK is the default button, so Enter in any field accepts the dialog. Cancel is kept from
  // becoming the default when it gets focus.
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  cancel_ = new QPushButton("&Cancel", this);
  SetTag(cancel_, 411);
  cancel_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  setMinimumWidth(320);
}

void TfrmVESKRingProperties::LoadFields(const QString& title, const TDataValue& value,
                                        double scaleFactor, bool showEarlyLatewood) {
  // Kept for StoreFields, which converts back with the same factor and writes earlywood and
  // latewood only when they were shown.
  scale_ = scaleFactor;
  earlyLate_ = showEarlyLatewood;
  setWindowTitle("VESKWin - " + title);
  // Fields and labels are hidden together, so no caption is left without its field.
  for (QWidget* w : {static_cast<QWidget*>(early_), static_cast<QWidget*>(late_),
                     static_cast<QWidget*>(earlyLabel_), static_cast<QWidget*>(lateLabel_)})
    w->setVisible(showEarlyLatewood);
  width_->SetValue(displayed(value.Value, scaleFactor));
  early_->SetValue(displayed(value.Earlywood, scaleFactor));
  late_->SetValue(displayed(value.Latewood, scaleFactor));
  flags_->setText(QString::fromStdString(value.Flags));
  comment_->setText(QString::fromStdString(value.Comment));
  // The dialog shrinks or grows to fit after rows were shown or hidden.
  adjustSize();
}

void TfrmVESKRingProperties::StoreFields(TDataValue& value) const {
  value.Value = stored(width_->Value(), scale_);
  // Hidden earlywood and latewood values stay as they were in value, not overwritten with the
  // field contents.
  if (earlyLate_) {
    value.Earlywood = stored(early_->Value(), scale_);
    value.Latewood = stored(late_->Value(), scale_);
  }
  value.Flags = flags_->text().toStdString();
  value.Comment = comment_->text().toStdString();
}

bool TfrmVESKRingProperties::Execute(const QString& title, TDataValue& value, double scaleFactor,
                                     bool showEarlyLatewood) {
  LoadFields(title, value, scaleFactor, showEarlyLatewood);
  // On Cancel or Esc the caller's value is untouched.
  if (exec() != QDialog::Accepted) return false;
  StoreFields(value);
  return true;
}

void TfrmVESKRingProperties::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Default, focus and selection are set again on every show, so typing at once replaces the ring
  // width.
  ok_->setDefault(true);
  width_->setFocus();
  width_->selectAll();
}

}  // namespace vesk::gui
