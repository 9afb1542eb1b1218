// The cross-date dialog: chooses sample and reference stacks, edits every cross-date setting
// and starts the job.
#pragma once

#include <QDialog>
#include <vector>

#include "math/VESKCrossDateMath.h"
#include "model/VESKDataTypes.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace vesk::gui {

class TFloatSpinEdit;

class TfrmVESKCrossDate : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmVESKCrossDate(QWidget* parent = nullptr);

  // True when the user chose "Cross &Date" (the job ran: `results` and `operationResult` hold
  // its output) or "&Math graph" (no job, no list). The chosen stacks are returned either way.
  bool Execute(const std::vector<PDataStack>& stacks, TOperationResult& operationResult,
               PAllCrossDateResults& results, PDataStack& referenceStack,
               PDataStack& sampleStack);

  // What keeps "Cross &Date" and "&Math graph" from running: no sample or reference stack
  // chosen, or nothing selected in one of them. Empty when both can run.
  QString MissingSeries() const;

  // Controls -> settings record and options file.
  void StoreSettings();
  // Settings record -> controls.
  void LoadSettings();

  QTabWidget* Pages() const { return pages_; }
  QComboBox* SampleStackList() const { return sampleStack_; }
  QComboBox* ReferenceStackList() const { return referenceStack_; }
  QComboBox* ModeList() const { return mode_; }
  QSpinBox* ListedBestField() const { return listedBest_; }
  QComboBox* GroupingList() const { return grouping_; }
  QComboBox* SortingList() const { return sorting_; }
  QComboBox* DatingOutputList() const { return datingOutput_; }
  QLineEdit* OutputFileField() const { return outputFile_; }
  QCheckBox* NoTextHeadersBox() const { return noTextHeaders_; }
  QCheckBox* EachOverlapBox() const { return eachOverlap_; }
  QSpinBox* RightOverlapField() const { return rightOverlap_; }
  TFloatSpinEdit* MinGlkField() const { return minGlk_; }
  QListWidget* SelectedColumns() const { return selectedColumns_; }
  QListWidget* AvailableColumns() const { return availableColumns_; }
  QPushButton* CrossDateButton() const { return crossDateButton_; }
  QPushButton* MathGraphButton() const { return mathGraphButton_; }
  QPushButton* StoreButton() const { return storeButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }
  QPushButton* AddColumnButton() const { return addColumn_; }
  QPushButton* RemoveColumnButton() const { return removeColumn_; }
  QPushButton* MoveUpButton() const { return moveUp_; }
  QPushButton* MoveDownButton() const { return moveDown_; }

 private:
  void buildPages();
  void rebuildColumnLists();
  void columnButton(int which);  // 0 add, 1 remove, 2 up, 3 down
  void updateEnabled();
  PDataStack chosen(QComboBox* list) const;
  bool refusedForMissingSeries();

  std::vector<PDataStack> stacks_;
  std::vector<int32_t> columns_;
  int outcome_ = 0;  // 1 cross date, 2 math graph

  QTabWidget* pages_;
  QComboBox* sampleStack_;
  QComboBox* referenceStack_;
  QComboBox* mode_;
  QCheckBox* noDuplicates_;
  QCheckBox* extractSample_;
  QSpinBox* listedBest_;
  QComboBox* grouping_;
  QComboBox* sorting_;
  QCheckBox* oneLineHeader_;
  QComboBox* datingOutput_;
  QLineEdit* outputFile_;
  QCheckBox* noTextHeaders_;
  QCheckBox* fastCrossDating_;
  QSpinBox* leftOverlap_;
  QCheckBox* eachOverlap_;
  QSpinBox* rightOverlap_;
  QSpinBox* minDensity_;
  TFloatSpinEdit* minChronoGlk_;
  TFloatSpinEdit* minGlk_;
  TFloatSpinEdit* minSGlk_;
  TFloatSpinEdit* minSSGlk_;
  TFloatSpinEdit* minTValue_;
  TFloatSpinEdit* minCrossCorrelation_;
  QSpinBox* minSignatures_;
  QSpinBox* minDateIndex_;
  QComboBox* matchConditions_;
  QCheckBox* restrictBegin_;
  QSpinBox* minDateBegin_;
  QSpinBox* maxDateBegin_;
  QCheckBox* restrictEnd_;
  QSpinBox* minDateEnd_;
  QSpinBox* maxDateEnd_;
  QListWidget* selectedColumns_;
  QListWidget* availableColumns_;
  QPushButton* addColumn_;
  QPushButton* removeColumn_;
  QPushButton* moveUp_;
  QPushButton* moveDown_;
  QPushButton* crossDateButton_;
  QPushButton* mathGraphButton_;
  QPushButton* storeButton_;
  QPushButton* cancelButton_;
};

}  // namespace vesk::gui
