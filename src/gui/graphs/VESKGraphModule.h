// The graph module: publication graphs of the selected data sets of a sample and a reference
// stack, as curves, areas, bars or peaks in bands ("Samples and references"), all series of a
// stack in one band ("All in one") or as core beams, with grid beams, the replication of
// chronologies and their signature years. A tabbed option panel on the left, the chart with a
// page scroll bar on the right; options take effect with "&Apply" and are kept in the settings.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QPushButton>
#include <QStringList>
#include <vector>

#include "graphs/GraphModuleLayout.h"
#include "model/VESKDataTypes.h"
#include "widgets/GuiCommon.h"

class QCustomPlot;
class QCPAxis;
class QCPAxisRect;
class QComboBox;
class QScrollBar;
class QTabWidget;
class QToolBar;
class QMenu;
class QSplitter;
class QPainter;
class QRectF;

namespace vesk::gui {

class IMainWindow;
class TExtPrinter;

// A button showing a colour; a click opens the colour dialog.
class TColorBox : public QPushButton {
  Q_OBJECT
 public:
  explicit TColorBox(QWidget* parent = nullptr);
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);
 Q_SIGNALS:
  void ColorChanged();

 private:
  QColor color_;
};

// A hidden label that holds a font and its colour for the settings; its button opens the font
// dialog.
class TFontHolder : public QLabel {
  Q_OBJECT
 public:
  explicit TFontHolder(QWidget* parent = nullptr);
  QColor FontColor() const { return fontColor_; }
  void SetFontColor(const QColor& color) { fontColor_ = color; }

 private:
  QColor fontColor_ = Qt::black;
};

class TfrmVESKGraphModule : public QMainWindow, public IMergedMenus {
  Q_OBJECT
 public:
  // Raises the Locked counter of every stack in `stacks`; closing lowers them again.
  TfrmVESKGraphModule(const std::vector<PDataStack>& stacks, PDataStack samples, int graphType,
                      PDataStack references, QWidget* parent = nullptr);
  ~TfrmVESKGraphModule() override;

  QList<QMenu*> MergedMenus() const override { return {fileMenu_, editMenu_, graphMenu_}; }

  // 0 "Samples and references", 1 "All in one", 2 "Core beams", 3 "XY-Graph" (draws nothing).
  int GraphType() const { return graphType_; }
  void SetGraphType(int type);
  void Apply();
  void Undo();
  bool CanUndo() const;
  // Pages of the current build, and the shown page (from 1).
  int PageCount() const { return static_cast<int>(pages_.size()); }
  int Page() const { return page_; }
  void SetPage(int page);
  // The option control of a settings name, e.g. "SamplesLineWidth".
  QWidget* OptionControl(const QString& name) const { return options_.value(name); }
  QStringList OptionNames() const { return options_.keys(); }
  QCustomPlot* Chart() const { return chart_; }
  // The selected data sets shown as samples and references.
  const std::vector<const TDataSet*>& SampleSets() const { return sampleSets_; }
  const std::vector<const TDataSet*>& ReferenceSets() const { return referenceSets_; }

  // Output. The shown page into a PNG or SVG file, or every page into a PDF (by extension).
  bool ExportTo(const QString& file, QString& error);
  // Writes one page per file: the page number goes before the extension.
  bool ExportAllTo(const QString& file, QString& error);

  QAction* ActionSamplesReferences;
  QAction* ActionAllInOne;
  QAction* ActionCoreBeams;
  QAction* ActionXYGraph;
  QAction* ActionExport;
  QAction* ActionExportAll;
  QAction* ActionCopyToClipboard;
  QAction* ActionPrint;
  QAction* ActionPrinterSetup;
  QAction* WindowClose1;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createActions();
  void createMenusAndToolBar();
  void createOptionPanel();
  QWidget* createGroupPage(const QString& prefix, bool reference, bool additional);
  QWidget* createCorePage(const QString& prefix, bool reference);
  QWidget* createAxisPage();
  QWidget* createGraphPage();
  void fillStackBoxes(PDataStack samples);
  void showPagesForType();
  void updateEnabled();
  void connectForEnabling(QWidget* w);

  // Settings of the option controls.
  void setControlsFrom(const std::vector<std::string>& lines);
  void storeControls(std::vector<std::string>& lines) const;

  bool flag(const QString& name) const;
  int number(const QString& name) const;
  QString text(const QString& name) const;
  // The options of a group's page; `stackBox` names the stack box that decides whether the group
  // has a stack (by default the page's own).
  TGraphPrefs groupPrefs(const QString& prefix, bool core, const QString& stackBox = {}) const;
  TChartPrefs chartPrefs() const;

  void Build();
  void drawPage();
  void clearChart();
  // The drawing of one page, by layout.
  void drawBands();
  void drawAllInOne();
  void drawCoreBeams();
  QCPAxisRect* addBand(int row);
  void styleAxis(QCPAxis* axis, bool grid, bool log);
  void addValueGraphs(const TDataSet* ds, const TDataSetProperties& own, const TGraphPrefs& g,
                      QCPAxisRect* rect, QCPAxis* valueAxis, bool counts, QCPAxis* yearAxis,
                      const TDataSetProperties& common, int stage);
  void addSignatureYears(const TDataSet* ds, QCPAxis* valueAxis, QCPAxis* yearAxis,
                         QCPAxisRect* rect);
  void addGridBeam(const TDataSet* ds, const TGraphPrefs& g, bool reference, int index,
                   int count, QCPAxisRect* rect, int percentTop, int percentBottom);
  void addCoreBeam(const TDataSet* ds, const TGraphPrefs& g, int index, int count,
                   QCPAxis* axis, int percentTop, int percentBottom);
  void linkYearAxes();

  // Draws page `page` (from 1) into the page rectangle of a printer or export painter.
  void drawOutputPage(QPainter& painter, const QRectF& pageRect, int page);
  bool writePages(const QString& file, const std::vector<int>& pages, QString& error);
  void exportExecute(bool all);
  void printExecute();
  void printerSetupExecute();
  void copyToClipboardExecute();

  std::vector<PDataStack> DataStackList;
  int graphType_ = 0;
  QMap<QString, QWidget*> options_;
  std::vector<std::string> UndoSettings;
  bool undoEnabled_ = false;

  // The state of the last build.
  std::vector<const TDataSet*> sampleSets_, referenceSets_;
  TDataSetPropertiesArray SampleData, ReferenceData;
  TDataSetProperties CommonData;
  TDatingProperties Dating;
  TGraphPrefs SampleGraph, ReferenceGraph, AdditionalGraph;
  TChartPrefs ChartPrefs;
  std::vector<TGraphPage> pages_;
  int page_ = 1;
  int SampleBeamHeight = -1, ReferenceBeamHeight = -1;
  std::vector<QCPAxisRect*> bands_;
  QFont axisFont_;
  QColor axisColor_, gridColor_, backColor_;

  QTabWidget* tabs_ = nullptr;
  QWidget* samplesPage_ = nullptr;
  QWidget* referencesPage_ = nullptr;
  QWidget* additionalPage_ = nullptr;
  QWidget* coreSamplesPage_ = nullptr;
  QWidget* coreReferencesPage_ = nullptr;
  QWidget* axisPage_ = nullptr;
  QWidget* graphPage_ = nullptr;
  QPushButton* undoButton_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QCustomPlot* chart_ = nullptr;
  QScrollBar* pageBar_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QMenu* graphMenu_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  bool settingControls_ = false;
  bool panelSized_ = false;
  TExtPrinter* printer_ = nullptr;
};

// Opens the graph module as a child window of the main window (or on its own without one).
TfrmVESKGraphModule* ShowGraphModule(IMainWindow* mainForm, const std::vector<PDataStack>& stacks,
                                     PDataStack samples, int graphType, PDataStack references);

}  // namespace vesk::gui
