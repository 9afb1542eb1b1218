// The chronology dialog: a new chronology from the selected samples, or the samples implemented
// into existing chronologies, with the chronology settings.
#pragma once

#include <QDialog>
#include <vector>

#include "math/VESKChronoMath.h"
#include "model/VESKDataTypes.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vesk::gui {

class TfrmVESKChrono : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmVESKChrono(QWidget* parent = nullptr);

  // True when the user pressed "&Build chrono"; the job then ran and filled `result`.
  bool Execute(const std::vector<PDataStack>& stacks, TBuildChronoMode mode, TOperationResult& result);
  // The set-up step of Execute, for showing the dialog without a modal loop.
  void Prepare(const std::vector<PDataStack>& stacks, TBuildChronoMode mode);

  // Controls -> settings record and options file.
  void StoreSettings();
  // Settings record -> option controls.
  void LoadSettings();

  TBuildChronoMode Mode() const { return mode_; }
  QComboBox* SampleStackList() const { return sampleStack_; }
  QComboBox* ChronoStackList() const { return chronoStack_; }
  QComboBox* DestinationStackList() const { return destination_; }
  QLineEdit* OutputFileField() const { return outputFile_; }
  // Where a new chronology's file is: the full path, empty when the work is done in place.
  QLabel* OutputPathLabel() const { return outputPath_; }
  QString OutputPath() const;
  QComboBox* HeaderList() const { return header_; }
  QComboBox* SignatureList() const { return signature_; }
  QComboBox* OverlapList() const { return overlap_; }
  QCheckBox* HalfToHalfBox() const { return halfToHalf_; }
  QGroupBox* DestinationGroup() const { return destinationGroup_; }
  QPushButton* BuildButton() const { return build_; }
  QPushButton* StoreButton() const { return store_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void fillHeaderList();
  void updateEnabled();
  void buildClicked();
  void updateOutputPath();
  // The job, recorded as one step of the stacks it changes.
  void runJob(PDataStack samples, const TIntegerArray& sampleIndices, PDataStack chronos, TOperationResult& result,
              PDataStack destination, bool inPlace, int32_t headerIndex);
  PDataStack sampleStack() const;
  PDataStack chronoStack() const;
  // The chosen destination stack; `inPlace` for "Chrono stack".
  PDataStack destinationStack(bool& inPlace) const;

  TBuildChronoMode mode_ = chrmdAll;
  std::vector<PDataStack> stacks_;
  TOperationResult* result_ = nullptr;
  int chronoOffset_ = 1;        // entries before the first stack in the chrono list
  int destinationOffset_ = 2;   // entries before the first stack in the destination list

  QComboBox* sampleStack_;
  QLabel* chronoLabel_;
  QComboBox* chronoStack_;
  QGroupBox* destinationGroup_;
  QComboBox* destination_;
  QLineEdit* outputFile_;
  QLabel* outputPath_;
  QComboBox* header_;
  QComboBox* signature_;
  QComboBox* overlap_;
  QCheckBox* halfToHalf_;
  QPushButton* build_;
  QPushButton* store_;
  QPushButton* cancel_;
};

}  // namespace vesk::gui
