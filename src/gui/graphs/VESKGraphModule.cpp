/*
 * A window that draws the chosen data stacks of the main window as graphs, with an option panel on
 * the left and the chart with a page scroll bar on the right. Every option control is registered
 * in `options_` under its settings name; `setControlsFrom` and `storeControls` move values between
 * those controls and the stored option lines, and `updateEnabled` greys out what the current
 * choices make pointless. `Build` turns the controls into group and chart preferences, gathers the
 * selected data sets of the chosen stacks, and then lays out and draws the pages. Export, print
 * and copy all go through `drawOutputPage`, which sets the page shown, draws the chart into the
 * target and then restores the page on screen. The window holds a lock on each stack it was given
 * from construction until destruction.
 */
#include "graphs/VESKGraphModule.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPicture>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/UserDialog.h"
#include "graphs/ExtPrinter.h"
#include "graphs/PlotPainting.h"
#include "settings/VESKOptions.h"
#include "widgets/DesktopViews.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"

namespace vesk::gui {

namespace {


// The mark-axis choices are stored and compared by index (`maCustom` in `updateEnabled`), so their
// order must stay as it is.
const QStringList kMarkAxisItems = {"None",    "Mean",      "Minimum",      "Maximum",     "Zero",
                                    "Custom",  "Com. mean", "Com. minimum", "Com. maximum"};

// The window's own page geometry when no other is asked for: the width the printout is laid
// out at.
constexpr int kPrintLayoutWidth = 1024;

// Lower case, so "Graph.PDF" is also treated as a PDF.
QString lowerExt(const QString& file) { return QFileInfo(file).suffix().toLower(); }

}  // namespace

// ---- Small controls ----

TColorBox::TColorBox(QWidget* parent) : QPushButton(parent) {
  // Just large enough for a colour swatch; the colour itself is shown by the style sheet set in
  // `SetColor`.
  setFixedSize(40, 20);
  // A cancelled colour dialog returns an invalid colour, and that leaves the current colour
  // unchanged.
  connect(this, &QPushButton::clicked, this, [this] {
    QColor c = QColorDialog::getColor(color_, this, "Color");
    if (c.isValid()) SetColor(c);
  });
  // Each box starts black; the page builder then sets its default, and the stored options may
  // override that.
  SetColor(Qt::black);
}

// Registered boxes connect to `ColorChanged`, so comparing first means a signal is sent only when
// the colour really differs, while the swatch and accessible name are always refreshed.
void TColorBox::SetColor(const QColor& color) {
  bool changed = color != color_;
  color_ = color;
  setStyleSheet(QString("background-color: %1; border: 1px solid gray;").arg(color.name()));
  setAccessibleName(color.name());
  if (changed) Q_EMIT ColorChanged();
}

// An invisible label whose font and font colour hold one font option of the graph page; the holder
// is only read and written, never shown.
TFontHolder::TFontHolder(QWidget* parent) : QLabel(parent) { hide(); }

// ---- Window ----

TfrmVESKGraphModule::TfrmVESKGraphModule(const std::vector<PDataStack>& stacks, PDataStack samples,
                                         int graphType, PDataStack references, QWidget* parent)
    : QMainWindow(parent), DataStackList(stacks), graphType_(graphType) {
  // Closing deletes the window, so the destructor releases the stack locks as soon as the window
  // closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Graph module");
  // Each stack's lock count goes up once here and down once in the destructor.
  for (PDataStack s : DataStackList) ++s->Locked;

  // Parented to the window, so the printer settings live as long as the window.
  printer_ = new TExtPrinter(this);
  // Actions come first because the menus and tool bar add them, and the option panel creates
  // `splitter_`, which is used below.
  createActions();
  createMenusAndToolBar();
  createOptionPanel();

  chart_ = new QCustomPlot;
  chart_->setObjectName("Chart");
  chart_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  chart_->installEventFilter(this);
  // The two beam heights are set to -1 before every replot, so a value from the previous layout is
  // never reused.
  connect(chart_, &QCustomPlot::beforeReplot, this, [this] {
    SampleBeamHeight = -1;
    ReferenceBeamHeight = -1;
  });
  pageBar_ = new QScrollBar(Qt::Horizontal);
  pageBar_->setObjectName("PageScrollBar");
  // A single page until `SetPage` and the page layout set a real count.
  pageBar_->setRange(1, 1);
  pageBar_->setPageStep(1);
  pageBar_->setFocusPolicy(Qt::StrongFocus);  // pages turn with the arrow keys too
  // The placeholder text sizes the label for three-digit page counts, so the label does not change
  // width as pages turn.
  pageLabel_ = new QLabel("100/100");
  pageLabel_->setObjectName("PagePanel");
  pageLabel_->setMinimumWidth(pageLabel_->sizeHint().width() + 8);
  pageLabel_->setAlignment(Qt::AlignCenter);
  // `SetPage` only writes the bar back when the value differs, so this connection does not loop.
  connect(pageBar_, &QScrollBar::valueChanged, this, [this](int v) { SetPage(v); });

  auto* right = new QWidget;
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(chart_, 1);
  auto* pageRow = new QHBoxLayout;
  pageRow->addWidget(pageBar_, 1);
  pageRow->addWidget(pageLabel_);
  rightLayout->addLayout(pageRow);

  splitter_->addWidget(right);
  // Index 1 is the chart side, so extra width goes to the chart rather than the option panel.
  splitter_->setStretchFactor(1, 1);
  setCentralWidget(splitter_);
  resize(1000, 680);

  // Opening: the stored options, then the stacks given, then the build.
  UndoSettings = Preferences().GraphModule.Values;
  // Stack boxes are skipped here; they are filled from the stacks given just below.
  setControlsFrom(Preferences().GraphModule.Values);
  // Options never stored yet enter the list with the values shown, so that an Undo after the
  // first Apply returns to them too (a missing name would leave the control as applied).
  storeControls(Preferences().GraphModule.Values);
  // Index 0 of each stack box is "None", and a samples stack not in the list leaves it at "None".
  fillStackBoxes(samples);
  // With no references given, a preselection is computed from the list and the samples stack.
  if (!references) references = PreselectedReferences(DataStackList, samples);
  if (references) {
    // `find` gives the list's size when the stack is absent, and the check below skips that case;
    // +1 steps over "None".
    int i = static_cast<int>(std::find(DataStackList.begin(), DataStackList.end(), references) -
                             DataStackList.begin());
    if (i < static_cast<int>(DataStackList.size())) {
      qobject_cast<QComboBox*>(options_["ReferencesStack"])->setCurrentIndex(i + 1);
      qobject_cast<QComboBox*>(options_["CoreReferencesStack"])->setCurrentIndex(i + 1);
    }
  }
  // Checks the layout's action, shows its tabs and performs the first `Build`.
  SetGraphType(graphType_);
}

TfrmVESKGraphModule::~TfrmVESKGraphModule() {
  // `ShowGraphModule` sets this property; without a main window, every lock is released.
  auto* main = dynamic_cast<IMainWindow*>(property("vesk_main").value<QObject*>());
  // A stack the main window no longer holds is not unlocked.
  for (PDataStack s : DataStackList)
    if (!main || main->HasDataStack(s)) --s->Locked;
}

bool TfrmVESKGraphModule::event(QEvent* event) {
  // Status tips are handed on first, and an event they take goes no further.
  if (ForwardStatusTip(this, event)) return true;
  if (event->type() == QEvent::Show && !panelSized_) {
    // The option panel starts at its full width; the splitter can only make it narrower.
    panelSized_ = true;
    // 265 matches the panel's maximum width; the chart gets the rest, at least 100 pixels; e.g. at
    // width 1000 the sizes become 265 and 735.
    splitter_->setSizes({265, std::max(100, width() - 265)});
  }
  return QMainWindow::event(event);
}

bool TfrmVESKGraphModule::eventFilter(QObject* watched, QEvent* event) {
  // The gaps between the bands are a share of the chart's height.
  if (watched == chart_ && event->type() == QEvent::Resize) {
    // 2 % of the chart height with a floor of 2 pixels; e.g. 680 pixels gives 13 and 50 pixels
    // gives 2.
    chart_->plotLayout()->setRowSpacing(std::max(2, chart_->height() * 2 / 100));
    // Bands spread over pages by the room there is: a new height may ask for another split.
    if (!pages_.empty() && automaticPaging() && automaticBandsPerPage() != autoBandsPerPage_) {
      layoutPages();
      drawPage();
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmVESKGraphModule::createActions() {
  // Each action's second text is its caption without the trailing " ...", e.g. "Export graph ..."
  // gives "Export graph".
  auto make = [this](const char* name, const char* caption, const QKeySequence& key = {}) {
    return AddWindowAction(this, MakeAction(this, name, caption, QString(caption).remove(" ..."), 0, key));
  };
  ActionSamplesReferences = make("ActionSamplesReferences", "Samples and references");
  ActionAllInOne = make("ActionAllInOne", "All in one");
  ActionCoreBeams = make("ActionCoreBeams", "Core beams");
  ActionXYGraph = make("ActionXYGraph", "XY-Graph");
  // The XY layout still belongs to the group as type 3 but is not offered.
  ActionXYGraph->setVisible(false);
  auto* group = new QActionGroup(this);
  // The counter is captured by value, so the four actions map to types 0 to 3 in the order of the
  // `checked` array in `SetGraphType`; both lists must keep this order.
  int type = 0;
  for (QAction* a : {ActionSamplesReferences, ActionAllInOne, ActionCoreBeams, ActionXYGraph}) {
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, type] { SetGraphType(type); });
    ++type;
  }
  ActionExport = make("ActionExport", "Export graph ...");
  ActionExportAll = make("ActionExportAll", "Export all graphs ...");
  ActionCopyToClipboard = make("ActionCopyToClipboard", "Copy to clipboard", QKeySequence("Ctrl+Ins"));
  ActionPrint = make("ActionPrint", "Print graph ...", QKeySequence("Ctrl+P"));
  ActionPrinterSetup = make("ActionPrinterSetup", "Printer setup ...");
  WindowClose1 = make("WindowClose1", "Close");
  connect(ActionExport, &QAction::triggered, this, [this] { exportExecute(false); });
  connect(ActionExportAll, &QAction::triggered, this, [this] { exportExecute(true); });
  connect(ActionCopyToClipboard, &QAction::triggered, this, [this] { copyToClipboardExecute(); });
  connect(ActionPrint, &QAction::triggered, this, [this] { printExecute(); });
  connect(ActionPrinterSetup, &QAction::triggered, this, [this] { printerSetupExecute(); });
  // Inside the main window's MDI area, the sub window is closed so that the frame also goes;
  // otherwise the window closes itself.
  connect(WindowClose1, &QAction::triggered, this, [this] {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close(); else close();
  });
}

void TfrmVESKGraphModule::createMenusAndToolBar() {
  fileMenu_ = new QMenu("&File", this);
  fileMenu_->addAction(ActionExport);
  fileMenu_->addAction(ActionExportAll);
  fileMenu_->addSeparator();
  fileMenu_->addAction(ActionPrint);
  fileMenu_->addAction(ActionPrinterSetup);
  fileMenu_->addSeparator();
  fileMenu_->addAction(WindowClose1);
  editMenu_ = new QMenu("&Edit", this);
  editMenu_->addAction(ActionCopyToClipboard);
  graphMenu_ = new QMenu("&Graph", this);
  for (QAction* a : {ActionSamplesReferences, ActionAllInOne, ActionCoreBeams, ActionXYGraph})
    graphMenu_->addAction(a);

  toolBar_ = addToolBar("Graph module");
  toolBar_->setObjectName("ToolBar1");
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(16, 16));
  // The hidden XY layout is left out of the tool bar.
  for (QAction* a : {ActionSamplesReferences, ActionAllInOne, ActionCoreBeams}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  toolBar_->addAction(ActionPrint);
  toolBar_->addAction(ActionPrinterSetup);
  toolBar_->addSeparator();
  toolBar_->addAction(ActionCopyToClipboard);
  toolBar_->addAction(ActionExport);
  toolBar_->addAction(ActionExportAll);
  // Themes without a page-setup picture get the printer's; the layouts keep their names.
  ActionPrinterSetup->setIcon(QIcon::fromTheme("document-page-setup",
                                               QIcon::fromTheme("preferences-devices-printer")));
  ActionExportAll->setIcon(QIcon::fromTheme("document-save-all"));
  ApplyToolIcons(toolBar_);
}

// ---- Option panel ----

namespace {

// Builds the controls of one page and registers each under its settings name.
class TPageBuilder {
 public:
  // Each control is keyed as prefix plus name, e.g. "Samples" and "LineColor" give
  // "SamplesLineColor", which is also its settings name.
  TPageBuilder(QMap<QString, QWidget*>& options, const QString& prefix)
      : options_(options), prefix_(prefix) {}

  template <class W>
  W* reg(const QString& name, W* w) {
    // The object name equals the settings key, so a control can be found by name as well.
    w->setObjectName(prefix_ + name);
    // Registering a name twice replaces the map entry, leaving only the later widget in the
    // settings.
    options_[prefix_ + name] = w;
    return w;
  }
  QCheckBox* check(const QString& name, const QString& caption, bool on) {
    auto* w = reg(name, new QCheckBox(caption));
    w->setChecked(on);
    return w;
  }
  QRadioButton* radio(const QString& name, const QString& caption, bool on) {
    auto* w = reg(name, new QRadioButton(caption));
    w->setChecked(on);
    return w;
  }
  TColorBox* color(const QString& name, const QColor& c) {
    auto* w = reg(name, new TColorBox);
    w->SetColor(c);
    return w;
  }
  QSpinBox* spin(const QString& name, int lo, int hi, int value) {
    auto* w = reg(name, new QSpinBox);
    w->setRange(lo, hi);
    w->setValue(value);
    w->setMaximumWidth(80);
    return w;
  }
  QComboBox* combo(const QString& name, const QStringList& items, int index = 0) {
    auto* w = reg(name, new QComboBox);
    w->addItems(items);
    w->setCurrentIndex(index);
    return w;
  }
  QLineEdit* edit(const QString& name, const QString& text) {
    auto* w = reg(name, new QLineEdit(text));
    return w;
  }
  // `indent` is a left margin in pixels; the closing stretch keeps the row left-aligned.
  static QWidget* row(std::initializer_list<QWidget*> widgets, int indent = 0) {
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(indent, 0, 0, 0);
    l->setSpacing(4);
    for (QWidget* w : widgets) l->addWidget(w);
    l->addStretch(1);
    return box;
  }

 private:
  QMap<QString, QWidget*>& options_;
  QString prefix_;
};

QWidget* scrolled(QWidget* content) {
  auto* area = new QScrollArea;
  area->setWidget(content);
  // A resizable widget lets the page follow the panel's width, which is why the horizontal bar is
  // never needed.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return area;
}

}  // namespace

void TfrmVESKGraphModule::createOptionPanel() {
  splitter_ = new QSplitter(Qt::Horizontal);
  auto* panel = new QWidget;
  // 265 is also the panel width that `event` gives the splitter on the first show.
  panel->setMaximumWidth(265);
  panel->setMinimumWidth(120);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(2, 2, 2, 2);
  tabs_ = new QTabWidget;
  tabs_->setObjectName("OptionPages");
  tabs_->setUsesScrollButtons(true);
  layout->addWidget(tabs_, 1);
  auto* buttons = new QHBoxLayout;
  undoButton_ = new QPushButton("&Undo");
  undoButton_->setObjectName("ButtonUndo");
  applyButton_ = new QPushButton("&Apply");
  applyButton_->setObjectName("ButtonApply");
  // Undo stays disabled until the first Apply.
  undoButton_->setEnabled(false);
  buttons->addWidget(undoButton_, 1);
  buttons->addWidget(applyButton_, 1);
  layout->addLayout(buttons);
  connect(applyButton_, &QPushButton::clicked, this, [this] { Apply(); });
  connect(undoButton_, &QPushButton::clicked, this, [this] { Undo(); });

  // All pages are built once; `showPagesForType` only chooses which of them the tabs show.
  samplesPage_ = scrolled(createGroupPage("Samples", false, false));
  referencesPage_ = scrolled(createGroupPage("References", true, false));
  additionalPage_ = scrolled(createGroupPage("Additional", true, true));
  coreSamplesPage_ = scrolled(createCorePage("CoreSamples", false));
  coreReferencesPage_ = scrolled(createCorePage("CoreReferences", true));
  axisPage_ = scrolled(createAxisPage());
  graphPage_ = scrolled(createGraphPage());
  splitter_->addWidget(panel);
  // Index 0 is the panel, which can be narrowed to its 120-pixel minimum but not hidden.
  splitter_->setCollapsible(0, false);
  // Runs after every page is built, so every registered control is connected.
  for (QWidget* w : options_) connectForEnabling(w);
}

// Builds the page of one curve group: "Samples", "References" (reference true), or "Additional"
// (both true), which has no stack box of its own and follows the references stack.
QWidget* TfrmVESKGraphModule::createGroupPage(const QString& prefix, bool reference, bool additional) {
  TPageBuilder b(options_, prefix);
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  l->setSpacing(2);
  if (!additional) {
    auto* stack = b.combo("Stack", {"None"});
    l->addWidget(TPageBuilder::row({new QLabel("Data stack:"), stack}));
  }
  // On the References page, this switch makes the sample page's options apply to the references;
  // `updateEnabled` then greys out the page's own controls.
  if (reference && !additional) l->addWidget(b.check("UseSampleSettings", "Use sample settings", false));

  // Elsewhere "GridGraph" is a radio button placed directly on the page like "GridBeam" below, so
  // the two exclude each other; on the additional page it is an independent check box.
  QWidget* head = additional ? static_cast<QWidget*>(b.check("GridGraph", "Show replication", true))
                             : b.radio("GridGraph", "Grid graph", true);
  l->addWidget(head);
  const int in = 16, in2 = 32;
  // Line and peak default to blue on the additional page and to black on the others.
  const QColor upper = additional ? QColor(0, 0, 255) : QColor(Qt::black);
  // One drawing kind registers "Show<k>", "<k>Color", "<k>UseLowerColor" and "<k>LowerColor", plus
  // "<k>Width" and the two mark-axis controls when asked; e.g. "Line" on "Samples" gives
  // "SamplesShowLine" and "SamplesLineWidth".
  auto kind = [&](const QString& k, const QString& caption, bool on, const QColor& c, bool width, bool mark) {
    l->addWidget(TPageBuilder::row({b.check("Show" + k, caption, on), b.color(k + "Color", c)}, in));
    l->addWidget(TPageBuilder::row({b.check(k + "UseLowerColor", "Use lower color:", false),
                                    b.color(k + "LowerColor", c)}, in2));
    if (width) l->addWidget(TPageBuilder::row({new QLabel("Width:"), b.spin(k + "Width", 1, 99999, 1)}, in2));
    if (mark) {
      l->addWidget(TPageBuilder::row({new QLabel("Mark axis:"), b.combo(k + "MarkAxis", kMarkAxisItems)}, in2));
      l->addWidget(TPageBuilder::row({new QLabel("Custom:"), b.spin(k + "CustomMarkAxis", -999999, 999999, 0)}, in2));
    }
  };
  kind("Line", "Line", true, upper, true, true);
  // Filled areas have neither a width nor a mark axis.
  kind("Area", "Filled", false, QColor(192, 192, 192), false, false);
  // Bars take a mark axis but no width.
  kind("Bar", "Bar", false, QColor(128, 128, 128), false, true);
  l->addWidget(TPageBuilder::row({b.check("BarUseFrameColor", "Frame color:", false),
                                  b.color("BarFrameColor", Qt::black)}, in2));
  kind("Peak", "Peak", false, upper, true, true);

  if (additional) {
    auto* sig = new QGroupBox("Signature years");
    auto* sl = new QVBoxLayout(sig);
    sl->addWidget(b.check("MarkSignatureYears", "Mark signature years", false));
    sl->addWidget(TPageBuilder::row({new QLabel("Minimum significance %:"), b.spin("MinimumSignificance", 0, 100, 70)}));
    sl->addWidget(TPageBuilder::row({new QLabel("Minimum replication:"), b.spin("MinimumReplication", 0, 99999, 4)}));
    sl->addWidget(TPageBuilder::row({new QLabel("Line:"), b.color("MarkLineColor", Qt::red),
                                     b.spin("MarkLineWidth", 1, 99, 2)}));
    l->addWidget(sig);
  } else {
    l->addWidget(b.radio("GridBeam", "Grid beam", false));
    l->addWidget(TPageBuilder::row({b.check("GridBeamShowKeycode", "Show keycode", true)}, in));
    l->addWidget(TPageBuilder::row({b.check("GridBeamShowDating", "Show short dating", true)}, in));
    l->addWidget(TPageBuilder::row({b.check("GridBeamMarkWaldkante", "Mark waldkante", true),
                                    b.color("GridBeamWaldkanteColor", Qt::black)}, in));
    l->addWidget(TPageBuilder::row({b.check("GridBeamMarkSapwood", "Mark sapwood", true),
                                    b.color("GridBeamSapwoodColor", QColor(192, 192, 192))}, in));
    l->addWidget(TPageBuilder::row({b.check("GridBeamMarkPith", "Mark pith", true),
                                    b.color("GridBeamPithColor", Qt::black)}, in));
    l->addWidget(TPageBuilder::row({b.check("GridBeamFill", "Use fill color:", true),
                                    b.color("GridBeamFillColor", Qt::white)}, in));
    l->addWidget(TPageBuilder::row({new QLabel("Frame:"), b.color("GridBeamFrameColor", Qt::black),
                                    b.spin("GridBeamFrameWidth", 1, 99, 1)}, in));
    l->addWidget(TPageBuilder::row({new QLabel("Size %:"), b.spin("GridBeamSize", 10, 100, 100)}, in));
    l->addWidget(TPageBuilder::row({new QLabel("Height:"), b.combo("GridBeamHeight", {"Fixed"})}, in));
    // These check boxes are registered, stored and read by `groupPrefs` but never shown; they are
    // parented to the page so that it deletes them, and left out of the layout.
    for (const char* hidden : {"ShowDating", "ShowWaldkante", "ShowSapwood", "ShowPith"}) {
      QCheckBox* c = b.check(hidden, QString(hidden).replace("Show", "Show "), false);
      c->setParent(page);
      c->hide();
    }
    // `updateEnabled` reads this property and keeps such controls disabled whatever the other
    // choices are.
    if (reference) {
      // Reference series are drawn as curves; their beam choice is not offered.
      options_[prefix + "GridBeam"]->setProperty("vesk_disabled", true);
      options_[prefix + "GridBeamShowKeycode"]->setProperty("vesk_disabled", true);
    }
  }
  l->addStretch(1);
  return page;
}

QWidget* TfrmVESKGraphModule::createCorePage(const QString& prefix, bool reference) {
  TPageBuilder b(options_, prefix);
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  l->setSpacing(2);
  l->addWidget(TPageBuilder::row({new QLabel("Data stack:"), b.combo("Stack", {"None"})}));
  if (reference) l->addWidget(b.check("UseSampleSettings", "Use sample settings", false));
  l->addWidget(b.check("ShowKeycode", "Show keycode", true));
  // Index 1, "Bark", sets `CoreBeamBark`; any other index means pith.
  l->addWidget(TPageBuilder::row({new QLabel("Alignment:"), b.combo("Alignment", {"Pith", "Bark"})}));
  l->addWidget(TPageBuilder::row({new QLabel("Size %:"), b.spin("CoreBeamSize", 10, 100, 100)}));
  l->addWidget(TPageBuilder::row({b.check("CoreBeamUseFillColor", "Use fill color:", false),
                                  b.color("CoreBeamFillColor", QColor(255, 255, 224))}));
  l->addWidget(TPageBuilder::row({new QLabel("Frame:"), b.color("CoreBeamFrameColor", Qt::black),
                                  b.spin("CoreBeamFrameWidth", 1, 99, 1)}));
  // A minimum of 0 allows a value of zero rings per tick.
  l->addWidget(TPageBuilder::row({new QLabel("Rings per tick:"), b.spin("CoreBeamRingsPerTick", 0, 9999, 1)}));
  l->addWidget(TPageBuilder::row({new QLabel("Tick:"), b.color("CoreBeamTickColor", QColor(128, 128, 128)),
                                  b.spin("CoreBeamTickWidth", 1, 99, 1)}));
  l->addWidget(TPageBuilder::row({new QLabel("Rings per big tick:"), b.spin("CoreBeamRingsPerBigTick", 0, 9999, 10)}));
  l->addWidget(TPageBuilder::row({new QLabel("Big tick:"), b.color("CoreBeamBigTickColor", Qt::black),
                                  b.spin("CoreBeamBigTickWidth", 1, 99, 2)}));
  l->addStretch(1);
  return page;
}

QWidget* TfrmVESKGraphModule::createAxisPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  l->setSpacing(2);
  // Each axis gets its own builder, so "Minimum" becomes "AbscissaMinimum", "OrdinateMinimum" or
  // "ReplicationMinimum"; only the abscissa has "Dated".
  auto axis = [&](const QString& prefix, const QString& caption, const QString& label, bool abscissa) {
    TPageBuilder b(options_, prefix);
    auto* box = new QGroupBox(caption);
    auto* bl = new QVBoxLayout(box);
    bl->setSpacing(2);
    if (abscissa) bl->addWidget(b.check("Dated", "Dated", true));
    bl->addWidget(b.check("Common", abscissa ? "Common overlap/scale" : "Common scale", false));
    bl->addWidget(TPageBuilder::row({b.check("AutoMinimum", "Auto minimum", true), b.spin("Minimum", -999999, 999999, 0)}));
    bl->addWidget(TPageBuilder::row({b.check("AutoMaximum", "Auto maximum", true), b.spin("Maximum", -999999, 999999, 1000)}));
    bl->addWidget(b.check("Logarithmic", "Logarithmic", false));
    bl->addWidget(b.check("ShowGrid", "Show grid", true));
    bl->addWidget(TPageBuilder::row({new QLabel("Label:"), b.edit("Label", label)}));
    l->addWidget(box);
  };
  axis("Abscissa", "Abscissa (x-axis)", "[year]", true);
  axis("Ordinate", "Ordinate (y-axis)", "[1/100 mm]", false);
  axis("Replication", "Replication ordinate (y-axis)", "[n]", false);
  // The lambda turns every grid on; the replication axis alone starts without one.
  qobject_cast<QCheckBox*>(options_["ReplicationShowGrid"])->setChecked(false);
  // The paging controls are keyed "PageFixedNumber", "PageNumber" and "PageAlwaysReference".
  TPageBuilder b(options_, "Page");
  auto* pages = new QGroupBox("Pages");
  auto* pl = new QVBoxLayout(pages);
  pl->addWidget(b.check("FixedNumber", "Fixed number of graphs at page", false));
  pl->addWidget(TPageBuilder::row({new QLabel("Graphs at page:"), b.spin("Number", 1, 999, 4)}, 16));
  pl->addWidget(TPageBuilder::row({b.check("AlwaysReference", "References at every page", false)}, 16));
  l->addWidget(pages);
  l->addStretch(1);
  return page;
}

QWidget* TfrmVESKGraphModule::createGraphPage() {
  TPageBuilder b(options_, "Graph");
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  l->setSpacing(2);
  auto fontRow = [&](const QString& name, const QString& caption, int size, bool bold) {
    // Registered as "GraphTitleFont" and the like; the holder is parented to the page but not laid
    // out, so it stays invisible.
    auto* holder = b.reg(name, new TFontHolder(page));
    QFont f("DejaVu Sans", size);
    f.setBold(bold);
    holder->setFont(f);
    auto* button = new QPushButton(caption);
    // Cancelling the font dialog ends the choice; cancelling the colour dialog that follows keeps
    // the new font with the old colour.
    connect(button, &QPushButton::clicked, this, [this, holder] {
      bool ok = false;
      QFont f = QFontDialog::getFont(&ok, holder->font(), this, "Font");
      if (!ok) return;
      holder->setFont(f);
      QColor c = QColorDialog::getColor(holder->FontColor(), this, "Font color");
      if (c.isValid()) holder->SetFontColor(c);
    });
    return button;
  };
  l->addWidget(new QLabel("Title:"));
  l->addWidget(b.edit("Title", ""));
  l->addWidget(TPageBuilder::row({fontRow("TitleFont", "Title font ...", 14, true)}));
  l->addWidget(new QLabel("Subtitle:"));
  l->addWidget(b.edit("Subtitle", ""));
  l->addWidget(TPageBuilder::row({fontRow("SubtitleFont", "Subtitle font ...", 11, false)}));
  l->addWidget(TPageBuilder::row({fontRow("AxisFont", "Axis font ...", 9, false)}));
  l->addWidget(TPageBuilder::row({new QLabel("Background:"), b.color("BackgroundColor", Qt::white)}));
  l->addWidget(TPageBuilder::row({new QLabel("Grid:"), b.color("GridColor", Qt::gray)}));
  l->addWidget(TPageBuilder::row({new QLabel("Axes:"), b.color("AxisColor", Qt::black)}));
  l->addStretch(1);
  return page;
}

void TfrmVESKGraphModule::connectForEnabling(QWidget* w) {
  auto update = [this] {
    // Skipped while `setControlsFrom` fills the controls; it calls `updateEnabled` once at the end
    // instead.
    if (!settingControls_) updateEnabled();
  };
  // Colour boxes are push buttons too, but their toggled state means nothing, so only real check
  // and radio buttons are connected; spin boxes and edits do not affect enabling.
  if (auto* c = qobject_cast<QAbstractButton*>(w); c && !qobject_cast<TColorBox*>(w))
    connect(c, &QAbstractButton::toggled, this, update);
  else if (auto* c = qobject_cast<QComboBox*>(w))
    connect(c, &QComboBox::currentIndexChanged, this, update);
}

void TfrmVESKGraphModule::fillStackBoxes(PDataStack samples) {
  // Each of the four boxes is refilled as "None" followed by every stack, so a stack's index is
  // its list position plus one.
  for (const char* name : {"SamplesStack", "ReferencesStack", "CoreSamplesStack", "CoreReferencesStack"}) {
    auto* box = qobject_cast<QComboBox*>(options_[name]);
    box->clear();
    box->addItem("None");
    for (PDataStack s : DataStackList) box->addItem(Q(StackCaption(s)));
  }
  int i = static_cast<int>(std::find(DataStackList.begin(), DataStackList.end(), samples) -
                           DataStackList.begin());
  int index = i < static_cast<int>(DataStackList.size()) ? i + 1 : 0;
  qobject_cast<QComboBox*>(options_["SamplesStack"])->setCurrentIndex(index);
  qobject_cast<QComboBox*>(options_["CoreSamplesStack"])->setCurrentIndex(index);
}

void TfrmVESKGraphModule::showPagesForType() {
  // Switching layouts keeps the tab that was open when it still exists, e.g. the Axis page;
  // otherwise the tab widget's own choice stands.
  QWidget* current = tabs_->currentWidget();
  // Clearing only removes the tabs; the page widgets remain alive in their members for later
  // reuse.
  tabs_->clear();
  if (graphType_ == 2) {
    tabs_->addTab(coreSamplesPage_, "&Samples");
    tabs_->addTab(coreReferencesPage_, "&References");
  } else {
    tabs_->addTab(samplesPage_, "&Samples");
    tabs_->addTab(referencesPage_, "&References");
    tabs_->addTab(additionalPage_, "A&dditional references");
  }
  tabs_->addTab(axisPage_, "A&xis");
  tabs_->addTab(graphPage_, "&Graph");
  int index = tabs_->indexOf(current);
  if (index >= 0) tabs_->setCurrentIndex(index);
}

bool TfrmVESKGraphModule::flag(const QString& name) const {
  // A missing name or a control that is not a button reads as false.
  auto* b = qobject_cast<QAbstractButton*>(options_.value(name));
  return b && b->isChecked();
}

// Spin boxes give their value and combo boxes their index; any other or missing name gives 0.
int TfrmVESKGraphModule::number(const QString& name) const {
  QWidget* w = options_.value(name);
  if (auto* s = qobject_cast<QSpinBox*>(w)) return s->value();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
  return 0;
}

QString TfrmVESKGraphModule::text(const QString& name) const {
  auto* e = qobject_cast<QLineEdit*>(options_.value(name));
  // A missing name gives an empty string.
  return e ? e->text() : QString();
}

void TfrmVESKGraphModule::updateEnabled() {
  auto enable = [this](const QString& name, bool on) {
    // The "vesk_disabled" property overrides `on`, and names that are not registered are ignored.
    if (QWidget* w = options_.value(name)) w->setEnabled(on && !w->property("vesk_disabled").toBool());
  };
  for (const QString p : {"Samples", "References", "Additional"}) {
    bool own = true;
    // The additional page has no stack box and follows the references stack; a value of 0 is
    // "None".
    bool stack = number(p == "Additional" ? "ReferencesStack" : p + "Stack") > 0;
    if (p == "References") {
      // With "Use sample settings" on, the References page's own curve options are all disabled.
      own = !flag("ReferencesUseSampleSettings");
      enable("ReferencesUseSampleSettings", stack);
    }
    // Every curve option depends on a stack being chosen, the page's own settings applying, and
    // the grid graph selected.
    bool gg = stack && own && flag(p + "GridGraph");
    enable(p + "GridGraph", stack && own);
    for (const QString k : {"Line", "Bar", "Peak"}) {
      enable("Show" + k, gg);
      bool on = gg && flag(p + "Show" + k);
      for (const QString c : {"Color", "UseLowerColor", "Width", "MarkAxis"}) enable(p + k + c, on);
      enable(p + k + "LowerColor", on && flag(p + k + "UseLowerColor"));
      // The custom value only counts when the mark axis is "Custom", e.g. index 5 in
      // `kMarkAxisItems`.
      enable(p + k + "CustomMarkAxis", on && number(p + k + "MarkAxis") == maCustom);
      enable(p + "Show" + k, gg);
    }
    // A filled area only comes with a shown line, matching `ShowAreaGraph` in `groupPrefs`.
    bool line = gg && flag(p + "ShowLine");
    enable(p + "ShowArea", line);
    bool area = line && flag(p + "ShowArea");
    enable(p + "AreaColor", area);
    enable(p + "AreaUseLowerColor", area);
    enable(p + "AreaLowerColor", area && flag(p + "AreaUseLowerColor"));
    bool bar = gg && flag(p + "ShowBar");
    enable(p + "BarUseFrameColor", bar);
    enable(p + "BarFrameColor", bar && flag(p + "BarUseFrameColor"));
    if (p == "Additional") {
      enable("AdditionalMarkSignatureYears", stack);
      bool sig = stack && flag("AdditionalMarkSignatureYears");
      for (const QString n : {"MinimumSignificance", "MinimumReplication", "MarkLineColor", "MarkLineWidth"})
        enable("Additional" + n, sig);
      // The additional page has no beam controls, so the rest of the loop is skipped for it.
      continue;
    }
    enable(p + "GridBeam", stack && own);
    bool beam = stack && own && flag(p + "GridBeam");
    for (const QString n : {"GridBeamShowKeycode", "GridBeamShowDating", "GridBeamMarkWaldkante",
                            "GridBeamMarkSapwood", "GridBeamMarkPith", "GridBeamFill",
                            "GridBeamFrameColor", "GridBeamFrameWidth", "GridBeamSize", "GridBeamHeight"})
      enable(p + n, beam);
    enable(p + "GridBeamWaldkanteColor", beam && flag(p + "GridBeamMarkWaldkante"));
    enable(p + "GridBeamSapwoodColor", beam && flag(p + "GridBeamMarkSapwood"));
    enable(p + "GridBeamPithColor", beam && flag(p + "GridBeamMarkPith"));
    enable(p + "GridBeamFillColor", beam && flag(p + "GridBeamFill"));
  }
  for (const QString p : {"CoreSamples", "CoreReferences"}) {
    bool stack = number(p + "Stack") > 0;
    // The core sample page always uses its own settings; the core reference page only does so
    // without "Use sample settings".
    bool own = p == "CoreSamples" || !flag("CoreReferencesUseSampleSettings");
    enable(p + "UseSampleSettings", stack);
    for (const QString n : {"ShowKeycode", "Alignment", "CoreBeamSize", "CoreBeamUseFillColor",
                            "CoreBeamFrameColor", "CoreBeamFrameWidth", "CoreBeamRingsPerTick",
                            "CoreBeamTickColor", "CoreBeamTickWidth", "CoreBeamRingsPerBigTick",
                            "CoreBeamBigTickColor", "CoreBeamBigTickWidth"})
      enable(p + n, stack && own);
    enable(p + "CoreBeamFillColor", stack && own && flag(p + "CoreBeamUseFillColor"));
  }
  for (const QString p : {"Abscissa", "Ordinate", "Replication"}) {
    // A minimum or maximum field is editable only while its automatic check box is off.
    enable(p + "Minimum", !flag(p + "AutoMinimum"));
    enable(p + "Maximum", !flag(p + "AutoMaximum"));
  }
  // The page count and the references-on-every-page choice matter only with a fixed number of
  // graphs per page.
  enable("PageNumber", flag("PageFixedNumber"));
  enable("PageAlwaysReference", flag("PageFixedNumber"));
}

// ---- Settings ----

void TfrmVESKGraphModule::setControlsFrom(const std::vector<std::string>& lines) {
  // Holds back the per-change enabling updates fired while the controls are filled.
  settingControls_ = true;
  auto value = [&lines](const QString& name, QString& v) {
    std::string s;
    // A name missing from the lines returns false and leaves the control as it is.
    if (!FindOptionLine(lines, S(name), s)) return false;
    v = Q(s);
    return true;
  };
  for (auto it = options_.begin(); it != options_.end(); ++it) {
    const QString& name = it.key();
    QWidget* w = it.value();
    // The stack boxes come from the stacks the window was opened with, not from the settings.
    if (name.endsWith("Stack")) continue;  // the stacks are those the window was opened with
    QString v;
    // A font is four entries, "<name>Name", "Size", "Color" and "Style", and each is applied only
    // when present and plausible.
    if (auto* holder = qobject_cast<TFontHolder*>(w)) {
      QFont f = holder->font();
      if (value(name + "Name", v) && !v.isEmpty()) f.setFamily(v);
      if (value(name + "Size", v) && v.toInt() > 0) f.setPointSize(v.toInt());
      // Only the low 24 bits of the stored number are used as the colour.
      if (value(name + "Color", v)) holder->SetFontColor(ColorOf(static_cast<int32_t>(v.toLongLong() & 0xFFFFFF)));
      // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out; e.g. 5 means bold and underlined.
      if (value(name + "Style", v) && v.toInt() >= 0) {
        int style = v.toInt();
        f.setBold(style & 1);
        f.setItalic(style & 2);
        f.setUnderline(style & 4);
        f.setStrikeOut(style & 8);
      }
      holder->setFont(f);
      continue;
    }
    if (!value(name, v)) continue;
    // Colour boxes are tested before buttons because a colour box is a button too; a stored number
    // would otherwise set its checked state.
    if (auto* c = qobject_cast<TColorBox*>(w)) c->SetColor(ColorOf(static_cast<int32_t>(v.toLongLong() & 0xFFFFFF)));
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(v.toInt() != 0);
    else if (auto* s = qobject_cast<QSpinBox*>(w)) s->setValue(v.toInt());
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
      // An index outside the box's items is ignored, so a shrunk list keeps the current choice.
      if (v.toInt() >= 0 && v.toInt() < c->count()) c->setCurrentIndex(v.toInt());
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(v);
  }
  settingControls_ = false;
  // One update after all controls hold their stored values.
  updateEnabled();
}

// The inverse of `setControlsFrom`, with the same order of type checks; every name except the
// stack boxes gets a line, added or replaced through `StoreOptionLine`.
void TfrmVESKGraphModule::storeControls(std::vector<std::string>& lines) const {
  for (auto it = options_.begin(); it != options_.end(); ++it) {
    const std::string name = S(it.key());
    QWidget* w = it.value();
    if (it.key().endsWith("Stack")) continue;
    if (auto* holder = qobject_cast<TFontHolder*>(w)) {
      QFont f = holder->font();
      // Bold and italic, for example, give 3.
      int style = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
      StoreOptionLine(lines, name + "Name", S(f.family()));
      StoreOptionLine(lines, name + "Size", std::to_string(f.pointSize()));
      StoreOptionLine(lines, name + "Color", std::to_string(TColorOf(holder->FontColor())));
      StoreOptionLine(lines, name + "Style", std::to_string(style));
      continue;
    }
    std::string v;
    // Stored as `TColorOf` of the box colour, which `setControlsFrom` reads back through the
    // 24-bit mask.
    if (auto* c = qobject_cast<TColorBox*>(w)) v = std::to_string(TColorOf(c->Color()));
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) v = b->isChecked() ? "1" : "0";
    else if (auto* s = qobject_cast<QSpinBox*>(w)) v = S(s->text());
    else if (auto* c = qobject_cast<QComboBox*>(w)) v = std::to_string(c->currentIndex());
    else if (auto* e = qobject_cast<QLineEdit*>(w)) v = S(e->text());
    StoreOptionLine(lines, name, v);
  }
}

// `p` is the page prefix; `stackBox`, when given, names the stack box that decides whether
// anything is shown, so the sample page's options can serve the references.
TGraphPrefs TfrmVESKGraphModule::groupPrefs(const QString& p, bool core, const QString& stackBox) const {
  TGraphPrefs g;
  auto col = [this](const QString& name) {
    auto* c = qobject_cast<TColorBox*>(options_.value(name));
    return c ? TColorOf(c->Color()) : 0;
  };
  if (!core) {
    // Without an override, the additional page follows "ReferencesStack" and the others follow
    // their own "<p>Stack".
    const QString box = !stackBox.isEmpty() ? stackBox : p == "Additional" ? QString("ReferencesStack") : p + "Stack";
    bool stack = number(box) > 0;
    g.ShowGridGraph = stack && flag(p + "GridGraph");
    g.LineUpperColor = col(p + "LineColor");
    // With "use lower colour" off, the lower colour equals the upper one, so the line has a single
    // colour.
    g.LineLowerColor = flag(p + "LineUseLowerColor") ? col(p + "LineLowerColor") : g.LineUpperColor;
    g.AreaUpperColor = col(p + "AreaColor");
    g.AreaLowerColor = flag(p + "AreaUseLowerColor") ? col(p + "AreaLowerColor") : g.AreaUpperColor;
    g.BarFrameColor = col(p + "BarFrameColor");
    g.BarUpperColor = col(p + "BarColor");
    g.BarLowerColor = flag(p + "BarUseLowerColor") ? col(p + "BarLowerColor") : g.BarUpperColor;
    g.PeakUpperColor = col(p + "PeakColor");
    g.PeakLowerColor = flag(p + "PeakUseLowerColor") ? col(p + "PeakLowerColor") : g.PeakUpperColor;
    g.ShowLineGraph = g.ShowGridGraph && flag(p + "ShowLine");
    // An area is only drawn with its line, and every curve needs the grid graph, which needs a
    // chosen stack.
    g.ShowAreaGraph = g.ShowLineGraph && flag(p + "ShowArea");
    g.ShowBarGraph = g.ShowGridGraph && flag(p + "ShowBar");
    g.ShowPeakGraph = g.ShowGridGraph && flag(p + "ShowPeak");
    g.BarUseFrameColor = flag(p + "BarUseFrameColor");
    g.LineWidth = number(p + "LineWidth");
    g.LineMarkAxis = number(p + "LineMarkAxis");
    g.LineCustomMarkAxis = number(p + "LineCustomMarkAxis");
    g.BarMarkAxis = number(p + "BarMarkAxis");
    g.BarCustomMarkAxis = number(p + "BarCustomMarkAxis");
    g.PeakWidth = number(p + "PeakWidth");
    g.PeakMarkAxis = number(p + "PeakMarkAxis");
    g.PeakCustomMarkAxis = number(p + "PeakCustomMarkAxis");
    // The additional group returns here with the beam switched off and only the signature-year
    // fields filled in.
    if (p == "Additional") {
      g.ShowGridBeam = false;
      g.MarkSignatureYears = flag(p + "MarkSignatureYears");
      g.MinimumSignificance = number(p + "MinimumSignificance");
      g.MinimumReplication = number(p + "MinimumReplication");
      g.MarkLineWidth = number(p + "MarkLineWidth");
      g.MarkLineColor = col(p + "MarkLineColor");
      return g;
    }
    // As with the grid graph, the beam is shown only when a stack is chosen.
    g.ShowGridBeam = stack && flag(p + "GridBeam");
    g.GridBeamShowKeycode = flag(p + "GridBeamShowKeycode");
    g.GridBeamShowDating = flag(p + "GridBeamShowDating");
    g.GridBeamMarkWaldkante = flag(p + "GridBeamMarkWaldkante");
    g.GridBeamMarkSapwood = flag(p + "GridBeamMarkSapwood");
    g.GridBeamMarkPith = flag(p + "GridBeamMarkPith");
    g.GridBeamFill = flag(p + "GridBeamFill");
    g.GridBeamSize = number(p + "GridBeamSize");
    g.GridBeamFrameWidth = number(p + "GridBeamFrameWidth");
    g.GridBeamHeight = number(p + "GridBeamHeight");
    g.GridBeamFrameColor = col(p + "GridBeamFrameColor");
    g.GridBeamFillColor = col(p + "GridBeamFillColor");
    g.GridBeamWaldkanteColor = col(p + "GridBeamWaldkanteColor");
    g.GridBeamSapwoodColor = col(p + "GridBeamSapwoodColor");
    g.GridBeamPithColor = col(p + "GridBeamPithColor");
    g.ShowDating = flag(p + "ShowDating");
    g.ShowWaldkante = flag(p + "ShowWaldkante");
    g.ShowSapwood = flag(p + "ShowSapwood");
    g.ShowPith = flag(p + "ShowPith");
    return g;
  }
  // Core groups fill only the core-beam fields; whether a stack is chosen is left to `Build`,
  // which returns no data sets for "None".
  g.ShowKeycode = flag(p + "ShowKeycode");
  g.CoreBeamBark = number(p + "Alignment") == 1;
  g.CoreBeamSize = number(p + "CoreBeamSize");
  g.CoreBeamRingsPerTick = number(p + "CoreBeamRingsPerTick");
  g.CoreBeamRingsPerBigTick = number(p + "CoreBeamRingsPerBigTick");
  g.CoreBeamFrameWidth = number(p + "CoreBeamFrameWidth");
  g.CoreBeamTickWidth = number(p + "CoreBeamTickWidth");
  g.CoreBeamBigTickWidth = number(p + "CoreBeamBigTickWidth");
  g.CoreBeamFrameColor = col(p + "CoreBeamFrameColor");
  g.CoreBeamFillColor = col(p + "CoreBeamFillColor");
  g.CoreBeamTickColor = col(p + "CoreBeamTickColor");
  g.CoreBeamBigTickColor = col(p + "CoreBeamBigTickColor");
  g.CoreBeamUseFillColor = flag(p + "CoreBeamUseFillColor");
  return g;
}

TChartPrefs TfrmVESKGraphModule::chartPrefs() const {
  TChartPrefs c;
  c.MinX = number("AbscissaMinimum");
  c.MaxX = number("AbscissaMaximum");
  c.MinY = number("OrdinateMinimum");
  c.MaxY = number("OrdinateMaximum");
  c.MinC = number("ReplicationMinimum");
  c.MaxC = number("ReplicationMaximum");
  c.AutoMinY = flag("OrdinateAutoMinimum");
  c.AutoMaxY = flag("OrdinateAutoMaximum");
  c.AutoMinC = flag("ReplicationAutoMinimum");
  c.AutoMaxC = flag("ReplicationAutoMaximum");
  c.LogX = flag("AbscissaLogarithmic");
  c.LogY = flag("OrdinateLogarithmic");
  c.LogC = flag("ReplicationLogarithmic");
  c.GridX = flag("AbscissaShowGrid");
  c.GridY = flag("OrdinateShowGrid");
  c.GridC = flag("ReplicationShowGrid");
  c.DatedX = flag("AbscissaDated");
  c.LabelX = S(text("AbscissaLabel"));
  c.LabelY = S(text("OrdinateLabel"));
  c.LabelC = S(text("ReplicationLabel"));
  c.PageAlwaysReference = flag("PageAlwaysReference");
  c.PageFixedNumber = flag("PageFixedNumber");
  c.PageNumber = number("PageNumber");
  // Keycodes appear if either core page asks for them.
  c.ShowKeycode = flag("CoreSamplesShowKeycode") || flag("CoreReferencesShowKeycode");
  return c;
}

// ---- Apply, Undo, layouts, pages ----

void TfrmVESKGraphModule::Apply() {
  // The prefs are built from the controls first; then the values stored before this Apply become
  // the Undo state, and the current controls are stored and saved.
  Build();
  UndoSettings = Preferences().GraphModule.Values;
  storeControls(Preferences().GraphModule.Values);
  SaveCurrentOptions();
  // One Apply makes exactly one Undo step available.
  undoEnabled_ = true;
  undoButton_->setEnabled(true);
}

void TfrmVESKGraphModule::Undo() {
  // Undo works once per Apply; a second call does nothing.
  if (!undoEnabled_) return;
  // The restored lines may lack names added since they were stored; `storeControls` below adds
  // those with the values the controls show.
  Preferences().GraphModule.Values = UndoSettings;
  setControlsFrom(Preferences().GraphModule.Values);
  Build();
  storeControls(Preferences().GraphModule.Values);
  SaveCurrentOptions();
  // After one Undo, it is disabled until the next Apply.
  undoEnabled_ = false;
  undoButton_->setEnabled(false);
}

bool TfrmVESKGraphModule::CanUndo() const { return undoEnabled_; }

void TfrmVESKGraphModule::SetGraphType(int type) {
  // Out-of-range types are clamped; e.g. 7 becomes 3 and -1 becomes 0.
  graphType_ = std::clamp(type, 0, 3);
  QAction* checked[] = {ActionSamplesReferences, ActionAllInOne, ActionCoreBeams, ActionXYGraph};
  checked[graphType_]->setChecked(true);
  showPagesForType();
  updateEnabled();
  Build();
}

void TfrmVESKGraphModule::SetPage(int page) {
  // Clamped to 1 through the page count, and to 1 when there are no pages; e.g. 0 with three pages
  // gives 1.
  page = std::clamp(page, 1, std::max(PageCount(), 1));
  bool changed = page != page_;
  page_ = page;
  // Writing the bar fires `valueChanged` and calls back here, but that call finds the page
  // unchanged and stops.
  if (pageBar_->value() != page) pageBar_->setValue(page);
  // Reads as "2/5"; an empty layout shows "1/1".
  pageLabel_->setText(QString("%1/%2").arg(page_).arg(std::max(PageCount(), 1)));
  // The same page is not redrawn, which is why output sets `page_` to -1 before calling this.
  if (changed) drawPage();
}

void TfrmVESKGraphModule::Build() {
  auto chosen = [this](const QString& name) -> PDataStack {
    // Index 0 is "None", so subtracting 1 maps it to nullptr and maps every other index to its
    // stack.
    int i = number(name) - 1;
    return i >= 0 && i < static_cast<int>(DataStackList.size()) ? DataStackList[static_cast<size_t>(i)] : nullptr;
  };
  const bool core = graphType_ == 2;
  // Only the selected data sets of a stack are drawn, and no stack gives an empty list.
  auto selected = [](PDataStack stack) {
    std::vector<const TDataSet*> sets;
    if (!stack) return sets;
    TIntegerArray indices;
    SelectedIndices(stack, indices);
    for (int32_t i : indices) sets.push_back(stack->DataSets[static_cast<size_t>(i)]);
    return sets;
  };
  sampleSets_ = selected(chosen(core ? "CoreSamplesStack" : "SamplesStack"));
  referenceSets_ = selected(chosen(core ? "CoreReferencesStack" : "ReferencesStack"));
  SampleData = StackProperties(sampleSets_);
  ReferenceData = StackProperties(referenceSets_);
  // Merges sample and reference properties into the common data and the dating.
  MergeProperties(SampleData, ReferenceData, CommonData, Dating);

  if (core) {
    SampleGraph = groupPrefs("CoreSamples", true);
    // With "Use sample settings", the core references copy the sample prefs exactly.
    ReferenceGraph = flag("CoreReferencesUseSampleSettings") ? SampleGraph : groupPrefs("CoreReferences", true);
  } else {
    SampleGraph = groupPrefs("Samples", false);
    ReferenceGraph = groupPrefs("References", false);
    // "Use sample settings": the sample page's options, for the reference stack chosen.
    if (flag("ReferencesUseSampleSettings")) ReferenceGraph = groupPrefs("Samples", false, "ReferencesStack");
    ReferenceGraph.ShowGridBeam = false;  // reference series are always curves
    AdditionalGraph = groupPrefs("Additional", false);
  }
  ChartPrefs = chartPrefs();

  // These names are all registered by `createGraphPage`, so the casts always find their control.
  auto colorBox = [this](const QString& name) { return qobject_cast<TColorBox*>(options_[name])->Color(); };
  backColor_ = colorBox("GraphBackgroundColor");
  gridColor_ = colorBox("GraphGridColor");
  axisColor_ = colorBox("GraphAxisColor");
  axisFont_ = qobject_cast<TFontHolder*>(options_["GraphAxisFont"])->font();

  // Pages must be laid out again before drawing, as the data and the prefs may both have changed.
  layoutPages();
  drawPage();
}

// ---- Output ----

void TfrmVESKGraphModule::drawOutputPage(QPainter& painter, const QRectF& pageRect, int page) {
  // -1 makes `SetPage` see a change and redraw, even when `page` is already shown.
  page_ = -1;
  SetPage(page);
  // The chart is laid out 1024 pixels wide and as high as the page's proportion asks, recorded
  // as vector commands and scaled into the page.
  const int width = kPrintLayoutWidth;
  // Height follows the page's proportion; e.g. a 190 × 277 page gives 1024 × 1492. The guard of 1
  // keeps a zero-width page from dividing by zero.
  const int height = std::max(1, static_cast<int>(width * pageRect.height() / std::max(1.0, pageRect.width())));
  // Raster targets such as PNG take this path; vector targets fall through to the recorded
  // picture.
  if (painter.device() && painter.device()->devType() == QInternal::Image) {
    // Pictures: the chart drawn straight at the page's pixel size (replaying vector commands
    // through a scaled raster painter costs seconds per page).
    const QRectF target = painter.transform().mapRect(pageRect);
    const double scale = target.width() / width;
    QPixmap pixmap = chart_->toPixmap(width, height, scale);
    painter.drawPixmap(pageRect, pixmap, QRectF(pixmap.rect()));
    return;
  }
  QPicture picture;
  {
    // The recorder must end before the picture is replayed, which is why it lives in its own
    // block.
    QCPPainter recorder(&picture);
    // `setMode` turns on one mode per call, so both vectorised drawing and no caching apply.
    recorder.setMode(QCPPainter::pmVectorized);
    recorder.setMode(QCPPainter::pmNoCaching);
    chart_->toPainter(&recorder, width, height);
  }
  painter.save();
  painter.translate(pageRect.topLeft());
  // One uniform scale from 1024 layout pixels to the page width keeps the chart's proportions.
  const double scale = pageRect.width() / width;
  painter.scale(scale, scale);
  // Clips to the laid-out chart, so nothing drawn outside its 1024-pixel area reaches the page.
  painter.setClipRect(QRectF(0, 0, width, height));
  // A picture is replayed at the resolution of the device it lands on; undo that, the page
  // scale above already is the whole scale.
  if (QPaintDevice* device = painter.device(); device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
    painter.scale(double(picture.logicalDpiX()) / device->logicalDpiX(),
                  double(picture.logicalDpiY()) / device->logicalDpiY());
  painter.drawPicture(0, 0, picture);
  painter.restore();
}

bool TfrmVESKGraphModule::writePages(const QString& file, const std::vector<int>& pages, QString& error) {
  // Drawing output turns pages, so the page shown is remembered and shown again afterwards.
  const int shown = page_;
  const bool ok = printer_->ExportToFile(
      file, static_cast<int>(pages.size()),
      [this, &pages](QPainter& painter, const QRectF& rect, int index) {
        // The callback's index counts the pages of this file, while `pages` holds their page
        // numbers.
        drawOutputPage(painter, rect, pages[static_cast<size_t>(index)]);
      },
      error);
  // Forces a redraw of the remembered page, because the last output page may be a different one.
  page_ = -1;
  SetPage(shown);
  return ok;
}

bool TfrmVESKGraphModule::ExportTo(const QString& file, QString& error) {
  std::vector<int> pages;
  // PDF takes every page; other formats take only the page shown.
  if (lowerExt(file) == "pdf")
    for (int p = 1; p <= PageCount(); ++p) pages.push_back(p);
  else
    pages.push_back(page_);
  return writePages(file, pages, error);
}

bool TfrmVESKGraphModule::ExportAllTo(const QString& file, QString& error) {
  std::vector<int> pages;
  for (int p = 1; p <= PageCount(); ++p) pages.push_back(p);
  // A PDF holds all pages in one file; other formats get one file per page.
  if (lowerExt(file) == "pdf") return writePages(file, pages, error);
  // One file per page, the page number before the extension.
  QFileInfo info(file);
  for (int p : pages) {
    // `completeBaseName` keeps inner dots; e.g. "run.a.png" gives "run.a1.png", "run.a2.png" and
    // so on.
    QString name = info.path() + "/" + info.completeBaseName() + QString::number(p) + "." + info.suffix();
    // Stops at the first failure; files already written for earlier pages remain.
    if (!writePages(name, {p}, error)) return false;
  }
  return true;
}

void TfrmVESKGraphModule::exportExecute(bool all) {
  TFileDialogRequest request;
  request.Title = "Export as ...";
  // Description and pattern alternate, separated by "|".
  request.Filter =
      "Portable Network Graphics (*.png)|*.png|Scalable Vector Graphics (*.svg)|*.svg|"
      "Portable Document Format (*.pdf)|*.pdf";
  request.DefaultSuffix = "png";
  // "Export graph" saves the page shown, in any format.
  ExportThroughDialog(this, request, [this, all](const QString& file, QString& error) {
    // Unlike `ExportTo`, "Export graph" writes only the page shown, even to a PDF.
    return all ? ExportAllTo(file, error) : writePages(file, {page_}, error);
  });
}

void TfrmVESKGraphModule::copyToClipboardExecute() {
  // The chart as it is on screen, at its current size.
  QApplication::clipboard()->setPixmap(chart_->toPixmap());
}

void TfrmVESKGraphModule::printerSetupExecute() { printer_->ExecutePrinterSetupDialog(this); }

void TfrmVESKGraphModule::printExecute() {
  const int shown = page_;
  printer_->SetTitle("VESKWin");
  // The print dialog gets the page count and the zero-based index of the page shown; the callback
  // turns its zero-based index back into a page number.
  printer_->Print(this, PageCount(), page_ - 1, [this](QPainter& painter, const QRectF& rect, int index) {
    drawOutputPage(painter, rect, index + 1);
  });
  // Printing turned pages, so the page shown before is restored and redrawn.
  page_ = -1;
  SetPage(shown);
}

// ---- Opening ----

TfrmVESKGraphModule* ShowGraphModule(IMainWindow* mainForm, const std::vector<PDataStack>& stacks,
                                     PDataStack samples, int graphType, PDataStack references) {
  // Created without a parent; the main window, if there is one, takes it in as a child window.
  auto* form = new TfrmVESKGraphModule(stacks, samples, graphType, references);
  if (mainForm) {
    // Set before the window is added, so that the destructor can ask the main window which stacks
    // it still holds.
    form->setProperty("vesk_main", QVariant::fromValue<QObject*>(mainForm->AsWidget()));
    mainForm->AddChildWindow(form);
  } else {
    form->show();
  }
  return form;
}

namespace {

TOpenedView OpenGraphModuleView(IMainWindow& mainForm, int graphType) {
  TOpenedView view;
  // The first stack of the main window supplies the samples, and the second supplies the
  // references only when it has data sets.
  PDataStack samples = mainForm.DataStacks().empty() ? nullptr : mainForm.DataStacks()[0];
  PDataStack references = mainForm.DataStacks().size() > 1 ? mainForm.DataStacks()[1] : nullptr;
  if (references && references->DataSets.empty()) references = nullptr;
  TfrmVESKGraphModule* form =
      ShowGraphModule(&mainForm, mainForm.DataStacks(), samples, graphType, references);
  // Inside the main window, the graph module opens maximised.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) sub->showMaximized();
  view.window = form;
  // The guard turns null once the window is deleted, for instance on close, so a later export
  // reports that instead of calling the window.
  QPointer<TfrmVESKGraphModule> guard(form);
  view.exportTo = [guard](const QString& file, QString& error) {
    if (!guard) {
      error = "the graph module was closed";
      return false;
    }
    return guard->ExportTo(file, error);
  };
  return view;
}

// "graphmodule" opens the layout "Samples and references" as the data stack window does; the
// other two layouts have views of their own for pictures and exports.
const bool registered = RegisterDesktopView(
    "graphmodule", [](IMainWindow& f, const TDesktopRequest&) { return OpenGraphModuleView(f, 0); });
// Opens the layout "All in one", type 1.
const bool registeredAllInOne = RegisterDesktopView(
    "graphmodule-allinone", [](IMainWindow& f, const TDesktopRequest&) { return OpenGraphModuleView(f, 1); });
// Opens the layout "Core beams", type 2, with the core pages in the tabs.
const bool registeredCoreBeams = RegisterDesktopView(
    "graphmodule-corebeams", [](IMainWindow& f, const TDesktopRequest&) { return OpenGraphModuleView(f, 2); });

}  // namespace

}  // namespace vesk::gui
