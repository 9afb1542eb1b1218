// The troubleshooting notes for the measuring equipment, in a tool window that stays on top
// while the user works in the measuring window.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace vesk::gui {

class TfrmVESKMeasureFailureSolution : public QDialog {
  Q_OBJECT
 public:
  // Reads the notes once: "failure.txt" of the current folder when there is one (a laboratory
  // may keep its own notes there), else the notes shipped with the program.
  explicit TfrmVESKMeasureFailureSolution(QWidget* parent = nullptr);

  // Fills the text area from the file, or with the not-found line when it cannot be read.
  void LoadText(const QString& fileName);
  QString Text() const;
  QPlainTextEdit* TextArea() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

// The one failure-solution window of the run, created on first use.
TfrmVESKMeasureFailureSolution* MeasureFailureSolution(QWidget* owner);

}  // namespace vesk::gui
