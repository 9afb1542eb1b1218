// The standard plot: the selected data sets of a stack as a true-to-scale paper plot in
// millimetres, previewed on screen and printed sheet by sheet through the same drawing routine.
#pragma once

#include <QMainWindow>
#include <QPointF>
#include <utility>
#include <vector>

#include "graphs/StandardPlotLayout.h"
#include "model/VESKDataTypes.h"
#include "widgets/GuiCommon.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QToolBar;

namespace vesk::gui {

class TExtPrinter;
class TFloatSpinEdit;
class IMainWindow;

class TfrmVESKStandardPlotForm : public QMainWindow, public IMergedMenus {
  Q_OBJECT
 public:
  // Opens on the data sets of `stack` that are selected now, and keeps the stack in use.
  explicit TfrmVESKStandardPlotForm(PDataStack stack, QWidget* parent = nullptr);
  ~TfrmVESKStandardPlotForm() override;
  QList<QMenu*> MergedMenus() const override { return {fileMenu_}; }

  PDataStack DataStack;
  std::vector<PDataSet> DataSetList;

  // Options shown in the panel; "&Apply" writes them into the settings.
  void LoadControls();
  void ApplyExecute();

  int PageCount() const;
  int CurrentPage() const;  // from 0
  void SetCurrentPage(int page);
  QString PageText() const;
  // Sheets of paper page `page` is printed on.
  int SheetCount(int page) const;
  // The axis and plot length of a page.
  TPlotYearAxis PageAxis(int page) const;
  // Every sheet of every page, in print order.
  std::vector<std::pair<int, int>> AllSheets() const;

  // The one drawing routine: page `page` with the page origin at `origin`, `f` pixels per mm.
  void DrawPage(QPainter& painter, QPointF origin, double f, int page) const;
  // Prints sheets (page, sheet) through the printing component into a file by extension.
  bool ExportTo(const QString& fileName, QString& error);

  QAction* ActionPrint;
  QAction* ActionPrinterSetup;
  QAction* WindowClose1;
  QPushButton* ApplyButton;
  QComboBox* CurvePlot;
  QSpinBox* GraphsAtPage;
  QSpinBox* CurveWidth;
  QCheckBox* GraphShowKeycode;
  QCheckBox* GraphShowDateEnd;
  TFloatSpinEdit* GraphHeight;
  TFloatSpinEdit* GraphLeftBorder;
  QCheckBox* AbscissaDated;
  TFloatSpinEdit* AbscissaScale;
  QSpinBox* MajorTicks;
  TFloatSpinEdit* ScaleFactorX;
  QCheckBox* OrdinateLogarithmic;
  QSpinBox* OrdinateMinimum;
  QSpinBox* OrdinateMaximum;
  QLineEdit* OrdinateHelpLines;
  QLineEdit* Title;
  QLineEdit* SubTitle;
  QScrollBar* PageScrollBar;
  QScrollBar* PreviewScrollBar;
  QLabel* PageLabel;
  QWidget* Preview;
  TExtPrinter* Printer() const { return printer_; }

  // Paints the preview (the preview widget calls it).
  void PaintPreview(QPainter& painter, const QSize& size);
  void UpdatePreviewScroll();

 private:
  QWidget* createPanel();
  void layOut();
  void print();
  void printerSetup();
  void chooseColor();
  void chooseFont(std::string& name, int32_t& size, TColor& color);
  void drawPage(QPainter& painter, QPointF origin, double f, int page) const;

  TStandardPlotOptions pending_;  // the panel's fonts and colour until "&Apply"
  TExtPrinter* printer_;
  QMenu* fileMenu_;
  QToolBar* toolBar_;
  QPushButton* colorButton_;
};

// Opens the standard plot of a stack as a child window of the main window.
TfrmVESKStandardPlotForm* ShowStandardPlot(IMainWindow* mainForm, PDataStack stack);

}  // namespace vesk::gui
