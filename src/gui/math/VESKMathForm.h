// The operation browser: the operation catalogue as a tree, the source and destination stacks
// and the parameter block of the chosen operation. Everything it shows is generated from the
// catalogue table, so a new catalogue entry appears here without touching this window.
#pragma once

#include <QDialog>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "math/VESKCofechaMath.h"
#include "math/VESKMathFunctions.h"
#include "model/VESKDataTypes.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vesk::gui {

class TFloatSpinEdit;

class TfrmVESKMath : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmVESKMath(QWidget* parent = nullptr);

  // Shows the browser for the math (formID 1) or data operations (2). Source stack 1 is the
  // stack named `activeStack` (by name or caption), the others are those of the last run.
  // `mathID` preselects an operation; -1 takes the last one confirmed for this formID.
  // True when the user confirmed with "&OK" (the operation then ran and filled `result`).
  bool Execute(int32_t formID, const std::vector<PDataStack>& stacks, const std::string& activeStack,
               TOperationResult& result, int32_t mathID = -1);

  // The set-up step of Execute, for showing the browser without a modal loop.
  void Prepare(int32_t formID, const std::vector<PDataStack>& stacks, const std::string& activeStack,
               int32_t mathID = -1);
  // Selects the node of an operation; false when the tree has none.
  bool SelectOperation(int32_t mathID);
  // The MathID of the selected node (-1 for a category node or none).
  int32_t CurrentMathID() const;
  // The operation last confirmed with this formID during the run (-1: none).
  static int32_t LastMathID(int32_t formID);
  // Forgets the last confirmed operations (tests start from a fresh run).
  static void ResetLastMathIDs();

  QTreeWidget* Tree() const { return tree_; }
  QLabel* InfoLine() const { return info_; }
  // Stack boxes: 0 source 1, 1 source 2, 2 destination 1, 3 destination 2.
  QGroupBox* StackGroup(int i) const { return stackBoxes_[static_cast<size_t>(i)].group; }
  QComboBox* StackList(int i) const { return stackBoxes_[static_cast<size_t>(i)].list; }
  QListWidget* KeyList(int i) const { return stackBoxes_[static_cast<size_t>(i)].keys; }
  QGroupBox* ParamGroup() const { return paramGroup_; }
  // Row k (1 .. 10): label, number field, choice list (rows 1, 2, 3 and 10 only).
  QLabel* ParamLabel(int k) const { return rows_[static_cast<size_t>(k - 1)].label; }
  TFloatSpinEdit* ParamField(int k) const { return rows_[static_cast<size_t>(k - 1)].field; }
  QComboBox* ListField(int k) const { return rows_[static_cast<size_t>(k - 1)].choices; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TStackBox {
    QGroupBox* group = nullptr;
    QComboBox* list = nullptr;
    QListWidget* keys = nullptr;
  };
  struct TParamRow {
    QLabel* label = nullptr;
    TFloatSpinEdit* field = nullptr;
    QComboBox* choices = nullptr;
  };

  void buildTree();
  void nodeChanged();
  void fillKeys(int box);
  PDataStack chosen(int box) const;
  void okClicked();
  // False with a message when a shown number field holds no number.
  bool checkNumbers();
  void writeBack(TVESKMathFunctionParams& params) const;

  int32_t formID_ = 1;
  std::vector<PDataStack> stacks_;
  TOperationResult* result_ = nullptr;
  TVESKMathFunctionData entry_;

  QTreeWidget* tree_;
  QGroupBox* treeGroup_;
  QLabel* info_;
  std::array<TStackBox, 4> stackBoxes_;
  QGroupBox* paramGroup_;
  std::array<TParamRow, 10> rows_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

class IMainWindow;

// Shows what the segment check (operation 702) found: its segment list in a table result
// window. The arguments are those of the core's result viewer, so that the math graph can take
// this place.
void ShowSegmentCheckResults(IMainWindow* owner, std::unique_ptr<TCofechaResults> results, PDataStack samples,
                             const TIntegerArray& sampleIndices, PDataStack references,
                             const TIntegerArray& referenceIndices);
// Makes ShowSegmentCheckResults the viewer of the segment check.
void InstallSegmentCheckViewer(IMainWindow* owner);

}  // namespace vesk::gui
