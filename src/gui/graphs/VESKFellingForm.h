// Felling dates in the desktop program: the small dialog that chooses the sapwood model, the
// result window with the table of the timbers and the graph of their probabilities, and the one
// routine that paints that graph onto the screen, the printer, PDF, SVG and PNG.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "math/FellingDate.h"
#include "model/VESKDataTypes.h"
#include "widgets/GuiCommon.h"

class QComboBox;
class QLabel;
class QMenu;
class QPainter;
class QTableWidget;
class QToolBar;

namespace vesk::gui {

class IMainWindow;
class TExtPrinter;

// Everything the result window shows; the window keeps its own copy.
struct TFellingView {
  std::string StackName;
  std::vector<TFellingSeries> Series;
  TFellingResult Result;
  std::vector<std::string> Warnings;  // reading the headers and the sapwood counts
};

// The colour of the i-th timber in the table and the graph.
QColor FellingSeriesColor(size_t index);

// The one drawing routine of the felling-date graph: title, axes, the interval, the combined
// probability filled, each timber as a line (a waney edge upright at its year, a timber without
// sapwood as an arrow from its last ring), and the legend, inside `area`; sizes are millimetres
// of paper at `pixelsPerMM`.
void DrawFellingGraph(QPainter& painter, const QRectF& area, const TFellingView& view, double pixelsPerMM);

// The dialog "Felling date": the sapwood data set and the distribution, preset from the
// settings; OK stores the choice in the settings and the options file.
class TfrmVESKFellingDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmVESKFellingDialog(QWidget* parent = nullptr);
  // Presets the fields from the settings.
  void Prepare();
  // Prepare, then shows the dialog modally; true with OK.
  bool Execute();
  // The choice into the settings (OK does this, then saves the options).
  void StoreChoice();
  QComboBox* DataSetBox() const { return dataSet_; }
  QComboBox* DensityBox() const { return density_; }
  QString ModelText() const;

 private:
  void updateInfo();
  QComboBox* dataSet_;
  QComboBox* density_;
  QLabel* info_;
};

class TfrmVESKFellingForm : public QMainWindow, public IMergedMenus {
  Q_OBJECT
 public:
  explicit TfrmVESKFellingForm(TFellingView view, QWidget* parent = nullptr);
  QList<QMenu*> MergedMenus() const override { return {fileMenu_, editMenu_}; }

  const TFellingView& View() const { return view_; }
  QTableWidget* Table() const { return table_; }
  QString SummaryText() const;
  QString WarningText() const;
  QWidget* Graph() const { return graph_; }
  // The lines "Save as ..." writes: the table and the group's lines as `vesk felling` prints
  // them, then the model.
  std::vector<std::string> OutputLines() const;
  // The graph into a PDF, SVG or PNG file (by extension). False with a one-sentence `error`.
  bool ExportTo(const QString& fileName, QString& error);

  QAction* ActionSaveAs;
  QAction* ActionExportGraph;
  QAction* ActionPrint;
  QAction* ActionPrinterSetup;
  QAction* ActionClose;
  QAction* ActionCopy;

 protected:
  bool event(QEvent* event) override;

 private:
  void fillTable();
  void saveAs();
  void exportGraph();
  void print();
  void copy();
  void drawPage(QPainter& painter, const QRectF& pageRect) const;

  TFellingView view_;
  TExtPrinter* printer_;
  QTableWidget* table_;
  QLabel* summary_;
  QLabel* warnings_;
  QWidget* graph_;
  QMenu* fileMenu_;
  QMenu* editMenu_;
  QToolBar* toolBar_;
};

// The data sets a felling date is looked for: the selected ones of the stack, else `current`.
std::vector<const TDataSet*> FellingDataSets(PDataStack stack, PDataSet current);

// The result window of data sets under the model of the settings: reads their headers,
// combines them, warns about what it left out or doubts (fellingdater's warning for a count
// beyond the data set), and returns the window; nullptr, with the reason shown, when none of
// the data sets is dated. The caller places the window.
TfrmVESKFellingForm* MakeFellingForm(const std::string& stackName, const std::vector<const TDataSet*>& sets);

// "Felling date" of a stack window: the data sets (an error when there are none), the dialog,
// then the result window as a child window of the main window. nullptr when nothing opened.
TfrmVESKFellingForm* ShowFellingDate(IMainWindow* mainForm, PDataStack stack, PDataSet current);

}  // namespace vesk::gui
