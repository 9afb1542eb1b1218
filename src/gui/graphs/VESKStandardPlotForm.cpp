/*
 * Shows, prints and exports a scaled plot of the data sets that were selected in one stack when
 * the window opened. The side panel edits a pending copy of the standard-plot preferences, and
 * Apply writes that copy back and lays the window out again. Drawing always reads the stored
 * preferences, never the panel. A page holds one data set, or all of them when curves share a
 * plot, and a page wider than the paper covers several sheets. The preview scrolls across these
 * sheets, while print and export number them one after another and draw each sheet as its page
 * shifted left by whole paper widths.
 */
#include "graphs/VESKStandardPlotForm.h"

#include "graphs/GraphListLayout.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "graphs/ExtPrinter.h"
#include "graphs/GraphListLayout.h"
#include "graphs/PlotPainting.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"
#include "widgets/DesktopViews.h"
#include "widgets/FloatSpinEdit.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"

namespace vesk::gui {

namespace {

int RoundToInt(double v) { return static_cast<int>(std::nearbyint(v)); }

// The paper on screen: a white strip of sheets on the window's gray.
class TStandardPlotPreview : public QWidget {
 public:
  // Strong focus lets the preview take keyboard focus, so keyPressEvent below receives the arrow
  // and page keys.
  explicit TStandardPlotPreview(TfrmVESKStandardPlotForm* form) : QWidget(form), form_(form) {
    setMinimumSize(200, 150);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  // All drawing is done by the form, in widget pixels, with the paper scaled to the widget's
  // height.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    form_->PaintPreview(painter, size());
  }
  // The scroll range depends on both the preview's height, which sets the scale, and its width,
  // which sets the visible part, so every resize recomputes it.
  void resizeEvent(QResizeEvent*) override { form_->UpdatePreviewScroll(); }
  // A standard wheel notch of 120 moves three single steps, which is 60 px with the single step of
  // 20 set by the form. The integer division makes any delta under 120 move nothing. Horizontal
  // deltas are used only when there is no vertical one.
  void wheelEvent(QWheelEvent* event) override {
    QScrollBar* bar = form_->PreviewScrollBar;
    int steps = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    bar->setValue(bar->value() - steps / 120 * bar->singleStep() * 3);
  }
  // Left, Right, Home and End scroll within the current page's strip of sheets. Page Up and Page
  // Down change the page through SetCurrentPage, which clamps, so at the first or last page they
  // do nothing.
  void keyPressEvent(QKeyEvent* event) override {
    QScrollBar* bar = form_->PreviewScrollBar;
    switch (event->key()) {
      case Qt::Key_Left: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
      case Qt::Key_Right: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
      case Qt::Key_Home: bar->setValue(bar->minimum()); break;
      case Qt::Key_End: bar->setValue(bar->maximum()); break;
      case Qt::Key_PageUp: form_->SetCurrentPage(form_->CurrentPage() - 1); break;
      case Qt::Key_PageDown: form_->SetCurrentPage(form_->CurrentPage() + 1); break;
      default: QWidget::keyPressEvent(event);
    }
  }

 private:
  // The owning form is also the parent widget, so it outlives this preview.
  TfrmVESKStandardPlotForm* form_;
};

// The option panel is narrow: number fields get a fixed width.
constexpr int kFieldWidth = 64;

// Fields with a fixed width keep the panel at its fixed width of 216 px.
QSpinBox* IntSpin(int min, int max) {
  auto* spin = new QSpinBox;
  spin->setRange(min, max);
  spin->setFixedWidth(kFieldWidth);
  return spin;
}

// Same as IntSpin for fractional values, with the step used by the spin arrows.
TFloatSpinEdit* FloatSpin(double min, double max, double step) {
  auto* spin = new TFloatSpinEdit;
  spin->setFixedWidth(kFieldWidth);
  spin->SetRange(min, max);
  spin->SetIncrement(step);
  return spin;
}

}  // namespace

// The order matters: createPanel builds the fields that LoadControls fills, and layOut needs the
// scroll bars and the preview, so it runs last.
TfrmVESKStandardPlotForm::TfrmVESKStandardPlotForm(PDataStack stack, QWidget* parent)
    : QMainWindow(parent), DataStack(stack), printer_(new TExtPrinter(this)) {
  // Deleting on close runs the destructor, which releases the lock taken on the stack below.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Q("VESKWin - Standard plot [" + stack->Name + "]"));
  // Paired with the decrement in the destructor and held for the window's whole life.
  ++stack->Locked;
  // DataSetList is a snapshot, so selecting data sets after the window opens does not change what
  // it plots.
  for (PDataSet ds : stack->DataSets)
    if (ds->Selected) DataSetList.push_back(ds);

  ActionPrint = MakeAction(this, "ActionPrint", "Print graph ...", "Print graph ...", 0,
                           QKeySequence("Ctrl+P"));
  ActionPrinterSetup =
      MakeAction(this, "ActionPrinterSetup", "Printer setup ...", "Printer setup ...", 0);
  WindowClose1 = MakeAction(this, "WindowClose1", "Close", "Close", 0);
  // Shortcuts act in this window only, not in the other child windows of the frame.
  for (QAction* a : {ActionPrint, ActionPrinterSetup, WindowClose1})
    AddWindowAction(this, a);
  connect(ActionPrint, &QAction::triggered, this, [this] { print(); });
  connect(ActionPrinterSetup, &QAction::triggered, this, [this] { printerSetup(); });
  // Once the form sits in a host subwindow, closing that host also closes the form. A form without
  // a widget parent closes itself.
  connect(WindowClose1, &QAction::triggered, this, [this] {
    if (auto* sub = qobject_cast<QWidget*>(this->parent())) sub->close(); else close();
  });
  fileMenu_ = new QMenu("&File", this);
  fileMenu_->addAction(ActionPrint);
  fileMenu_->addAction(ActionPrinterSetup);
  fileMenu_->addSeparator();
  fileMenu_->addAction(WindowClose1);
  menuBar()->addMenu(fileMenu_);
  menuBar()->setVisible(false);  // merged into the main window's menu bar
  toolBar_ = addToolBar("Standard plot");
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(16, 16));
  toolBar_->addAction(ActionPrint);
  toolBar_->addAction(ActionPrinterSetup);
  // Themes without a page-setup picture get the printer's.
  ActionPrinterSetup->setIcon(QIcon::fromTheme("document-page-setup",
                                               QIcon::fromTheme("preferences-devices-printer")));
  ApplyToolIcons(toolBar_);

  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(2, 2, 2, 2);
  row->addWidget(createPanel());
  auto* right = new QVBoxLayout;
  Preview = new TStandardPlotPreview(this);
  right->addWidget(Preview, 1);
  auto* bottom = new QHBoxLayout;
  // The page bar is 1-based: its value is CurrentPage() + 1.
  PageScrollBar = new QScrollBar(Qt::Horizontal);
  PageScrollBar->setFixedWidth(60);
  PageScrollBar->setToolTip("Page");
  // The placeholder has the width of PageText's "%04d/%04d" format.
  PageLabel = new QLabel("0000/0000");
  PreviewScrollBar = new QScrollBar(Qt::Horizontal);
  // 20 px per arrow step. Wheel and arrow-key scrolling in the preview are built on this value.
  PreviewScrollBar->setSingleStep(20);
  bottom->addWidget(PageScrollBar);
  bottom->addWidget(PageLabel);
  bottom->addWidget(PreviewScrollBar, 1);
  right->addLayout(bottom);
  row->addLayout(right, 1);
  setCentralWidget(central);
  // Each page can have its own number of sheets, so a page change refreshes the label, the scroll
  // range and the picture.
  connect(PageScrollBar, &QScrollBar::valueChanged, this, [this] {
    PageLabel->setText(PageText());
    UpdatePreviewScroll();
    Preview->update();
  });
  // Scrolling only shifts the strip, so a repaint is enough.
  connect(PreviewScrollBar, &QScrollBar::valueChanged, Preview, qOverload<>(&QWidget::update));

  LoadControls();
  layOut();
  resize(900, 600);
}

// The positive check keeps the counter from going below zero.
TfrmVESKStandardPlotForm::~TfrmVESKStandardPlotForm() {
  if (DataStack && DataStack->Locked > 0) --DataStack->Locked;
}

// The font buttons and the colour button write straight into pending_. Their choices, like the
// fields, reach the plot only through Apply.
QWidget* TfrmVESKStandardPlotForm::createPanel() {
  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);

  auto* graph = new QGroupBox("Graph");
  auto* form = new QFormLayout(graph);
  CurvePlot = new QComboBox;
  CurvePlot->addItems({"Plot each graph", "Plot all in one (common y-axis)",
                       "Plot all in one (separate y-axis)"});
  CurvePlot->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  CurvePlot->setMinimumContentsLength(12);
  form->addRow(CurvePlot);
  // In the separate-y-axis mode this is the number of bands that the graph height is divided into.
  form->addRow("Graphs rows:", GraphsAtPage = IntSpin(1, 50));
  colorButton_ = new QPushButton;
  colorButton_->setFixedWidth(48);
  connect(colorButton_, &QPushButton::clicked, this, [this] { chooseColor(); });
  form->addRow("Color:", colorButton_);
  form->addRow("Line width:", CurveWidth = IntSpin(1, 100));
  form->addRow(GraphShowKeycode = new QCheckBox("Show keycode"));
  form->addRow(GraphShowDateEnd = new QCheckBox("Show date end"));
  form->addRow("Height [mm]:", GraphHeight = FloatSpin(10, 1000, 10));
  form->addRow("Left border [mm]:", GraphLeftBorder = FloatSpin(0, 1000, 1));
  auto* graphFont = new QPushButton("&Font");
  connect(graphFont, &QPushButton::clicked, this, [this] {
    chooseFont(pending_.GraphFontName, pending_.GraphFontSize, pending_.GraphFontColor);
  });
  form->addRow(graphFont);
  column->addWidget(graph);

  auto* abscissa = new QGroupBox("Abscissa");
  form = new QFormLayout(abscissa);
  form->addRow(AbscissaDated = new QCheckBox("Dated"));
  form->addRow("Scale [mm/tick]:", AbscissaScale = FloatSpin(0.01, 1000, 1));
  form->addRow("Label every ticks:", MajorTicks = IntSpin(1, 10000));
  form->addRow("Scale factor:", ScaleFactorX = FloatSpin(0.0001, 1000, 0.1));
  column->addWidget(abscissa);

  auto* ordinate = new QGroupBox("Ordinate");
  form = new QFormLayout(ordinate);
  form->addRow(OrdinateLogarithmic = new QCheckBox("Logarithmic"));
  form->addRow("Minimum:", OrdinateMinimum = IntSpin(-1000000000, 1000000000));
  form->addRow("Maximum:", OrdinateMaximum = IntSpin(-1000000000, 1000000000));
  OrdinateHelpLines = new QLineEdit;
  // Typing accepts digits and commas only.
  OrdinateHelpLines->setValidator(
      new QRegularExpressionValidator(QRegularExpression("[0-9,]*"), OrdinateHelpLines));
  form->addRow(new QLabel("Additional help lines:"));
  form->addRow(OrdinateHelpLines);
  column->addWidget(ordinate);

  auto* titles = new QGroupBox("Title");
  auto* grid = new QGridLayout(titles);
  grid->addWidget(Title = new QLineEdit, 0, 0);
  auto* titleFont = new QPushButton("Font");
  titleFont->setFixedWidth(48);
  connect(titleFont, &QPushButton::clicked, this, [this] {
    chooseFont(pending_.TitleFontName, pending_.TitleFontSize, pending_.TitleFontColor);
  });
  grid->addWidget(titleFont, 0, 1);
  grid->addWidget(SubTitle = new QLineEdit, 1, 0);
  auto* subFont = new QPushButton("Font");
  subFont->setFixedWidth(48);
  connect(subFont, &QPushButton::clicked, this, [this] {
    chooseFont(pending_.SubTitleFontName, pending_.SubTitleFontSize, pending_.SubTitleFontColor);
  });
  grid->addWidget(subFont, 1, 1);
  Title->setPlaceholderText("Title");
  SubTitle->setPlaceholderText("Subtitle");
  column->addWidget(titles);
  column->addStretch(1);

  // Only the option groups scroll, and only vertically. The Apply button sits outside the scroll
  // area so that it always stays visible.
  auto* scroll = new QScrollArea;
  scroll->setWidget(panel);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* outer = new QWidget;
  auto* outerColumn = new QVBoxLayout(outer);
  outerColumn->setContentsMargins(0, 0, 0, 0);
  outerColumn->addWidget(scroll, 1);
  ApplyButton = new QPushButton("&Apply");
  connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyExecute(); });
  outerColumn->addWidget(ApplyButton);
  outer->setMaximumWidth(216);
  outer->setMinimumWidth(216);
  return outer;
}

// pending_ starts as a full copy of the preferences, which carries the font names, sizes and
// colours that have no field of their own. The plot mode is clamped to the combo's three entries.
void TfrmVESKStandardPlotForm::LoadControls() {
  const TStandardPlotOptions& o = Preferences().StandardPlot;
  pending_ = o;
  CurvePlot->setCurrentIndex(std::clamp(o.CurvePlot, 0, 2));
  GraphsAtPage->setValue(o.GraphsAtPage);
  CurveWidth->setValue(o.CurveWidth);
  GraphShowKeycode->setChecked(o.GraphShowKeycode);
  GraphShowDateEnd->setChecked(o.GraphShowDateEnd);
  GraphHeight->SetValue(o.GraphHeight);
  GraphLeftBorder->SetValue(o.GraphLeftBorder);
  AbscissaDated->setChecked(o.AbscissaDated);
  AbscissaScale->SetValue(o.AbscissaScale);
  MajorTicks->setValue(o.MajorTicks);
  ScaleFactorX->SetValue(o.ScaleFactorX);
  OrdinateLogarithmic->setChecked(o.OrdinateLogarithmic);
  OrdinateMinimum->setValue(o.OrdinateMinimum);
  OrdinateMaximum->setValue(o.OrdinateMaximum);
  OrdinateHelpLines->setText(Q(o.OrdinateHelpLines));
  Title->setText(Q(o.Title));
  SubTitle->setText(Q(o.SubTitle));
  colorButton_->setStyleSheet("background-color: " + ColorOf(o.CurveColor).name());
}

// Starting from pending_ keeps the chosen fonts and colours, and the field values then override
// the rest. With a logarithmic axis the minimum is corrected first, inside its field, so the user
// sees the value that is stored.
void TfrmVESKStandardPlotForm::ApplyExecute() {
  if (OrdinateLogarithmic->isChecked())
    OrdinateMinimum->setValue(StandardPlotMinimum(OrdinateMinimum->value(), true));
  TStandardPlotOptions& o = Preferences().StandardPlot;
  o = pending_;
  o.CurvePlot = CurvePlot->currentIndex();
  o.GraphsAtPage = GraphsAtPage->value();
  o.CurveWidth = CurveWidth->value();
  o.GraphShowKeycode = GraphShowKeycode->isChecked();
  o.GraphShowDateEnd = GraphShowDateEnd->isChecked();
  o.GraphHeight = GraphHeight->Value();
  o.GraphLeftBorder = GraphLeftBorder->Value();
  o.AbscissaDated = AbscissaDated->isChecked();
  o.AbscissaScale = AbscissaScale->Value();
  o.MajorTicks = MajorTicks->value();
  // The horizontal scale factor multiplies every curve x position, so it is kept at 0.0001 or
  // above.
  o.ScaleFactorX = std::max(ScaleFactorX->Value(), 0.0001);
  o.OrdinateLogarithmic = OrdinateLogarithmic->isChecked();
  o.OrdinateMinimum = OrdinateMinimum->value();
  o.OrdinateMaximum = OrdinateMaximum->value();
  o.OrdinateHelpLines = S(OrdinateHelpLines->text());
  o.Title = S(Title->text());
  o.SubTitle = S(SubTitle->text());
  // pending_ and the preferences are equal after Apply, so later font picks start from the applied
  // state.
  pending_ = o;
  SaveCurrentOptions();
  // Page count, page axis and sheet count all come from the new preferences, so the page bar and
  // preview are rebuilt.
  layOut();
}

// The dialog returns an invalid colour on cancel, which keeps the previous choice.
void TfrmVESKStandardPlotForm::chooseColor() {
  QColor color = QColorDialog::getColor(ColorOf(pending_.CurveColor), this, "Color");
  if (!color.isValid()) return;
  pending_.CurveColor = TColorOf(color);
  colorButton_->setStyleSheet("background-color: " + color.name());
}

// A cancelled font dialog leaves all three values untouched.
void TfrmVESKStandardPlotForm::chooseFont(std::string& name, int32_t& size, TColor& color) {
  QFontDialog dialog(ScreenFont(name, size), this);
  if (dialog.exec() != QDialog::Accepted) return;
  QFont font = dialog.selectedFont();
  name = S(font.family());
  // pointSize() is -1 for a font sized in pixels. In that case the previous point size is kept.
  size = font.pointSize() > 0 ? font.pointSize() : size;
  // The toolkit's font dialog has no colour: the colour is asked for next (cancel keeps it).
  QColor chosen = QColorDialog::getColor(ColorOf(color), this, "Font color");
  if (chosen.isValid()) color = TColorOf(chosen);
}

// This is based on the applied plot mode, not on the combo box, so the count changes only after
// Apply.
int TfrmVESKStandardPlotForm::PageCount() const {
  return StandardPlotPageCount(Preferences().StandardPlot.CurvePlot,
                               static_cast<int32_t>(DataSetList.size()));
}

// 0-based page index: scroll value 1 is page 0.
int TfrmVESKStandardPlotForm::CurrentPage() const { return PageScrollBar->value() - 1; }

void TfrmVESKStandardPlotForm::SetCurrentPage(int page) {
  PageScrollBar->setValue(std::clamp(page + 1, 1, PageCount()));
}

// For example page 2 of 5 reads "0002/0005".
QString TfrmVESKStandardPlotForm::PageText() const {
  return QString::asprintf("%04d/%04d", PageScrollBar->value(), PageCount());
}

// With one graph per page, the axis spans only that page's data set, and an index out of range
// gives an empty span list. In the other modes every data set contributes, so all pages share one
// year axis.
TPlotYearAxis TfrmVESKStandardPlotForm::PageAxis(int page) const {
  const TStandardPlotOptions& o = Preferences().StandardPlot;
  std::vector<TPlotSpan> spans;
  auto add = [&](PDataSet ds) {
    TPlotSpan s;
    HeaderSpan(ds->Header, s.Length, s.DateBegin, s.DateEnd);
    spans.push_back(s);
  };
  if (o.CurvePlot == 0) {
    if (page >= 0 && page < static_cast<int>(DataSetList.size())) add(DataSetList[page]);
  } else {
    for (PDataSet ds : DataSetList) add(ds);
  }
  return StandardPlotYearAxis(spans, o);
}

// The number of paper widths needed for the plot's width in millimetres.
int TfrmVESKStandardPlotForm::SheetCount(int page) const {
  return StandardPlotSheetCount(PageAxis(page).PlotWidthMM, printer_->Values().FPaperWidthMM);
}

// Flattens the pages into sheets. For example, pages with 2 and 1 sheets give (0,0), (0,1), (1,0).
std::vector<std::pair<int, int>> TfrmVESKStandardPlotForm::AllSheets() const {
  std::vector<std::pair<int, int>> sheets;
  for (int page = 0; page < PageCount(); ++page)
    for (int s = 0; s < SheetCount(page); ++s) sheets.push_back({page, s});
  return sheets;
}

// Printer borders and paper values are refreshed first because SheetCount and UpdatePreviewScroll
// read them. The current page is kept when it still exists, and clamped otherwise.
void TfrmVESKStandardPlotForm::layOut() {
  printer_->BordersFromSettings();
  printer_->InitPrinter();
  int page = PageScrollBar->value();
  PageScrollBar->setRange(1, PageCount());
  PageScrollBar->setValue(std::clamp(page, 1, PageCount()));
  PageLabel->setText(PageText());
  UpdatePreviewScroll();
  Preview->update();
}

// The preview scales the paper height to the widget height, so the strip is height × strip /
// paperH pixels wide. Example: A4 210×297 mm, 3 sheets = 630 mm. At a height of 594 px that is
// 1260 px, and at a width of 400 px the range is 860.
void TfrmVESKStandardPlotForm::UpdatePreviewScroll() {
  const TPrinterPageValues& v = printer_->Values();
  double paperW = v.FPaperWidthMM, paperH = std::max(v.FPaperHeightMM, 1);
  double strip = SheetCount(CurrentPage()) * paperW;
  int range = std::max(0, RoundToInt(Preview->height() * strip / paperH) - Preview->width());
  PreviewScrollBar->setRange(0, range);
  PreviewScrollBar->setPageStep(std::max(1, Preview->width()));
}

// f is pixels per millimetre, set by the height. The strip starts at minus the scroll value, and
// dashed lines mark where one sheet ends and the next begins.
void TfrmVESKStandardPlotForm::PaintPreview(QPainter& painter, const QSize& size) {
  painter.fillRect(QRect(QPoint(0, 0), size), QColor(128, 128, 128));
  const TPrinterPageValues& v = printer_->Values();
  double paperW = v.FPaperWidthMM, paperH = std::max(v.FPaperHeightMM, 1);
  double f = size.height() / paperH;
  int page = CurrentPage();
  int sheets = SheetCount(page);
  double x0 = -PreviewScrollBar->value();
  painter.fillRect(QRectF(x0, 0, sheets * paperW * f, paperH * f), Qt::white);
  painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
  for (int s = 1; s < sheets; ++s)
    painter.drawLine(QPointF(x0 + RoundToInt(s * paperW * f), 0),
                     QPointF(x0 + RoundToInt(s * paperW * f), paperH * f));
  // The page lies inside the printer borders, as on paper.
  DrawPage(painter, QPointF(x0 + printer_->BorderLeft() * f, printer_->BorderTop() * f), f, page);
}

// Saving and restoring keeps the pens, fonts, clip and transform set in drawPage from leaking into
// the caller's painter.
void TfrmVESKStandardPlotForm::DrawPage(QPainter& painter, QPointF origin, double f,
                                        int page) const {
  painter.save();
  drawPage(painter, origin, f, page);
  painter.restore();
}

// Lays out in device pixels with f pixels per millimetre: bottom is the lower frame line, topLine
// is h above it, and graphEnd is the last tick. Ticks are placed without ScaleFactorX, while curve
// points include it.
void TfrmVESKStandardPlotForm::drawPage(QPainter& painter, QPointF origin, double f,
                                        int page) const {
  const TStandardPlotOptions& o = Preferences().StandardPlot;
  if (f <= 0) return;
  const TPlotYearAxis axis = PageAxis(page);
  const double left = origin.x(), top = origin.y();
  const QColor axisColor = Qt::black;
  const QPen axisPen(axisColor, std::max(0.15 * f, 1.0), Qt::SolidLine, Qt::FlatCap);
  const QFont graphFont = PaperFont(o.GraphFontName, o.GraphFontSize, f);
  const QFont titleFont = PaperFont(o.TitleFontName, o.TitleFontSize, f);
  const QFont subFont = PaperFont(o.SubTitleFontName, o.SubTitleFontSize, f);
  painter.setFont(titleFont);
  const double titleH = TextHeight(painter, Q(o.Title));
  painter.setFont(subFont);
  const double subH = TextHeight(painter, Q(o.SubTitle));
  painter.setFont(graphFont);
  const double labelH = TextHeight(painter, "Wp");

  const double borderY = StandardPlotBorderY(printer_->Values().FPageHeightMM, o.GraphHeight);
  const double leftEdge = left + RoundToInt(o.GraphLeftBorder * f);
  const int h = RoundToInt(o.GraphHeight * f);
  // The lower line lies below the top border by the computed vertical border, the graph height and
  // half the combined title heights.
  const double bottom = top + RoundToInt(borderY * f) + h + RoundToInt((titleH + subH) / 2);
  const double topLine = bottom - h;
  const double mm3 = RoundToInt(3 * f), mm1 = RoundToInt(1 * f);
  const double graphEnd = leftEdge + RoundToInt(axis.Ticks * o.AbscissaScale * f);

  // Ticks, with labels at the long ones.
  painter.setPen(axisPen);
  QPen textPen(ColorOf(o.GraphFontColor));
  // Only the ticks on the device are drawn: a long plot in the preview shows a part of it.
  const QPaintDevice* device = painter.device();
  // Maps the device rectangle back through the inverse world transform into drawing coordinates,
  // which tells which ticks can land on the device at all.
  const QRectF visible = painter.worldTransform().inverted().mapRect(
      QRectF(0, 0, device ? device->width() : 0, device ? device->height() : 0));
  const double reach = 20 * f;  // room for a label beside its tick
  for (int k = 0; k <= axis.Ticks; ++k) {
    double x = leftEdge + RoundToInt(k * o.AbscissaScale * f);
    // The reach margin keeps a label whose tick is just off the device, but whose text reaches
    // onto it.
    if (device && (x < visible.left() - reach || x > visible.right() + reach)) continue;
    if (StandardPlotMajorTick(k, o.MajorTicks)) {
      painter.setPen(axisPen);
      painter.drawLine(QPointF(x, bottom + mm3), QPointF(x, topLine - mm3));
      // A dated axis labels ticks with years, for example tick 5 with a first year of 1840 reads
      // 1845. Otherwise it shows the tick count.
      QString label = QString::number(o.AbscissaDated ? k + axis.FirstYear : k);
      painter.setPen(textPen);
      DrawTextAt(painter, x, bottom + mm3, label, THAlign::Center, TVAlign::Top);
      DrawTextAt(painter, x, topLine - mm3, label, THAlign::Center, TVAlign::Bottom);
    } else {
      painter.setPen(axisPen);
      painter.drawLine(QPointF(x, bottom - mm1), QPointF(x, bottom + mm1));
      painter.drawLine(QPointF(x, topLine - mm1), QPointF(x, topLine + mm1));
    }
  }
  // Bottom and top line.
  painter.setPen(axisPen);
  painter.drawLine(QPointF(leftEdge - mm3, bottom), QPointF(graphEnd + mm3, bottom));
  painter.drawLine(QPointF(leftEdge - mm3, topLine), QPointF(graphEnd + mm3, topLine));

  // Value labels and help lines; in bands there is no common value axis.
  if (o.CurvePlot != 2) {
    painter.setPen(textPen);
    DrawTextAt(painter, leftEdge - mm3, bottom, QString::number(o.OrdinateMinimum) + " ",
               THAlign::Right, TVAlign::Middle);
    DrawTextAt(painter, leftEdge - mm3, topLine, QString::number(o.OrdinateMaximum) + " ",
               THAlign::Right, TVAlign::Middle);
    for (int32_t value : StandardPlotHelpLines(o.OrdinateHelpLines)) {
      // Help lines whose height falls below the lower line or above the upper line are not drawn.
      int height = StandardPlotValueHeight(value, o, o.GraphHeight * f);
      if (height < 0 || height > h) continue;
      double y = bottom - height;
      painter.setPen(QPen(axisColor, std::max(0.1 * f, 1.0), Qt::DotLine));
      painter.drawLine(QPointF(leftEdge, y), QPointF(graphEnd, y));
      painter.setPen(textPen);
      DrawTextAt(painter, leftEdge - mm3, y, QString::number(value) + " ", THAlign::Right,
                 TVAlign::Middle);
    }
  }

  drawAxisTitles(painter, page, f, leftEdge, bottom, h);

  // Curves: the page's data set, or all of them.
  std::vector<std::pair<int, PDataSet>> curves;
  if (o.CurvePlot == 0) {
    if (page >= 0 && page < static_cast<int>(DataSetList.size()))
      curves.push_back({page, DataSetList[page]});
  } else {
    for (size_t i = 0; i < DataSetList.size(); ++i) curves.push_back({int(i), DataSetList[i]});
  }
  // A line width unit is a screen pixel of the plot on paper (1/96 inch).
  const QPen curvePen(ColorOf(o.CurveColor), std::max(o.CurveWidth, 1) * 25.4 / 96 * f,
                      Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  for (const auto& [index, ds] : curves) {
    if (ds->Data.empty()) continue;
    int32_t length, dateBegin, dateEnd;
    HeaderSpan(ds->Header, length, dateBegin, dateEnd);
    // On a dated axis a set starts at its offset from the axis's first year: 1850 against 1840
    // puts its first point at tick 10. Undated sets all start at tick 1.
    const int k0 = o.AbscissaDated ? dateBegin - axis.FirstYear : 1;
    // In the separate-y-axis mode each curve is lifted into its own band, and the other modes
    // share the whole height.
    const int band = o.CurvePlot == 2 ? StandardPlotBandOffset(h, index, o.GraphsAtPage) : 0;
    QPolygonF points;
    points.reserve(static_cast<int>(ds->Data.size()));
    for (size_t i = 0; i < ds->Data.size(); ++i) {
      double x = leftEdge + RoundToInt((k0 + double(i)) * o.AbscissaScale * f * o.ScaleFactorX);
      double y = bottom - band - StandardPlotValueHeight(double(ds->Data[i].Value), o, o.GraphHeight * f);
      points << QPointF(x, y);
    }
    // As a plotter's pen stops at the frame: nothing of a curve above the top line or below the
    // bottom line (in bands, outside its band).
    const int n = std::max(o.GraphsAtPage, 1);
    // Band tops repeat every n curves. Example: h = 600, n = 3, index 4 gives index % n = 1, so
    // the band top is 400 px above the lower line.
    const double bandTop = o.CurvePlot == 2 ? bottom - RoundToInt(double(h) * (n - index % n) / n) : topLine;
    painter.save();
    painter.setClipRect(QRectF(QPointF(leftEdge - mm3, bandTop), QPointF(graphEnd + mm3, bottom - band)),
                        Qt::IntersectClip);
    painter.setPen(curvePen);
    painter.drawPolyline(points);
    painter.restore();
    painter.setPen(textPen);
    QString keycode = Q(ds->Keycode);
    // With one graph per page the keycode goes above the upper labels. On a dated shared plot it
    // ends at the curve's first point. Undated, it stands left of the frame at the first point's
    // height.
    if (o.GraphShowKeycode) {
      if (o.CurvePlot == 0)
        DrawTextAt(painter, leftEdge, topLine - mm3 - 2 * labelH, keycode, THAlign::Left,
                   TVAlign::Top);
      else if (o.AbscissaDated)
        DrawTextAt(painter, points.front().x(), points.front().y(), keycode, THAlign::Right,
                   TVAlign::Middle);
      else
        DrawTextAt(painter, leftEdge, points.front().y(), keycode + " ", THAlign::Right,
                   TVAlign::Middle);
    }
    // The end year is placed half a millimetre right of the last point.
    if (o.GraphShowDateEnd)
      DrawTextAt(painter, points.back().x() + RoundToInt(0.5 * f), points.back().y(),
                 QString::number(dateEnd), THAlign::Left, TVAlign::Middle);
  }

  // Title and subtitle over the middle of the graph, above the upper year labels.
  const double middle = (leftEdge + graphEnd) / 2;
  // The subtitle sits directly above the upper year labels and the title above it. Empty text
  // measures zero height and is skipped.
  double y = topLine - mm3 - labelH;
  painter.setPen(QPen(ColorOf(o.SubTitleFontColor)));
  painter.setFont(subFont);
  if (subH > 0) DrawTextAt(painter, middle, y, Q(o.SubTitle), THAlign::Center, TVAlign::Bottom);
  y -= subH;
  painter.setPen(QPen(ColorOf(o.TitleFontColor)));
  painter.setFont(titleFont);
  if (titleH > 0) DrawTextAt(painter, middle, y, Q(o.Title), THAlign::Center, TVAlign::Bottom);
}

// The value-axis title comes from the first data set of the page, or of the whole list in the
// shared modes. Without a data set only the year-axis title is drawn.
void TfrmVESKStandardPlotForm::drawAxisTitles(QPainter& painter, int page, double f, double leftEdge,
                                              double bottom, int h) const {
  const TStandardPlotOptions& o = Preferences().StandardPlot;
  PDataSet first = nullptr;
  if (o.CurvePlot == 0) {
    if (page >= 0 && page < static_cast<int>(DataSetList.size())) first = DataSetList[static_cast<size_t>(page)];
  } else if (!DataSetList.empty()) {
    first = DataSetList.front();
  }
  const double mm1 = RoundToInt(1 * f), mm3 = RoundToInt(3 * f);
  painter.save();
  painter.setFont(PaperFont(o.GraphFontName, o.GraphFontSize, f));
  painter.setPen(QPen(ColorOf(o.GraphFontColor)));
  const QFontMetricsF metrics(painter.font());
  // Below the year labels at the start of the graph, so that the first sheet of a long plot
  // carries it.
  DrawTextAt(painter, leftEdge, bottom + mm3 + metrics.height() + mm1, Q(YearAxisTitle(o.AbscissaDated)),
             THAlign::Left, TVAlign::Top);
  if (first) {
    // Turned, left of the value labels.
    double widest = 0;
    std::vector<int32_t> values = StandardPlotHelpLines(o.OrdinateHelpLines);
    values.push_back(o.OrdinateMinimum);
    values.push_back(o.OrdinateMaximum);
    if (o.CurvePlot != 2)
      for (int32_t v : values) widest = std::max(widest, metrics.horizontalAdvance(QString::number(v) + " "));
    // Moves the origin left of the widest value label and to the middle of the graph's height,
    // then turns it so the title reads upward. In bands there are no value labels, so the widest
    // label stays 0.
    painter.translate(leftEdge - mm3 - widest - mm1 - metrics.height(), bottom - h / 2.0);
    painter.rotate(-90);
    DrawTextAt(painter, 0, 0, Q(ValueAxisTitle(first->Header)), THAlign::Center, TVAlign::Top);
  }
  painter.restore();
}

// toSheets rebuilds `sheets` for the chosen pages and returns one index per sheet. The paint
// callback maps an index back to its page and sheet through that same vector, and `at` throws for
// an index outside it.
void TfrmVESKStandardPlotForm::print() {
  printer_->SetTitle("VESKWin");
  printer_->BordersFromSettings();
  std::vector<std::pair<int, int>> sheets;
  auto toSheets = [&](const std::vector<int>& pages) {
    sheets.clear();
    std::vector<int> indices;
    for (int page : pages)
      for (int s = 0; s < SheetCount(page); ++s) {
        indices.push_back(static_cast<int>(sheets.size()));
        sheets.push_back({page, s});
      }
    return indices;
  };
  printer_->Print(this, PageCount(), CurrentPage(),
                  [&](QPainter& painter, const QRectF& pageRect, int index) {
                    auto [page, sheet] = sheets.at(static_cast<size_t>(index));
                    // Printer pixels per millimetre: 600 dpi gives about 23.6.
                    double f = painter.device()->logicalDpiX() / 25.4;
                    // Sheet s shows the slice of the page that starts s paper widths to the right,
                    // so the page is drawn shifted left by that many widths.
                    double shift = RoundToInt(sheet * f * printer_->Values().FPaperWidthMM);
                    DrawPage(painter, QPointF(pageRect.left() - shift, pageRect.top()), f, page);
                  },
                  toSheets);
}

// Exports every sheet of every page, in AllSheets order, using the same shifted drawing as
// printing.
bool TfrmVESKStandardPlotForm::ExportTo(const QString& fileName, QString& error) {
  printer_->SetTitle("VESKWin");
  printer_->BordersFromSettings();
  std::vector<std::pair<int, int>> sheets = AllSheets();
  return printer_->ExportToFile(
      fileName, static_cast<int>(sheets.size()),
      [&](QPainter& painter, const QRectF& pageRect, int index) {
        auto [page, sheet] = sheets.at(static_cast<size_t>(index));
        double f = painter.device()->logicalDpiX() / 25.4;
        double shift = RoundToInt(sheet * f * printer_->Values().FPaperWidthMM);
        DrawPage(painter, QPointF(pageRect.left() - shift, pageRect.top()), f, page);
      },
      error);
}

// A new paper size or new borders can change the sheet counts, so the layout is rebuilt only when
// the dialog is accepted.
void TfrmVESKStandardPlotForm::printerSetup() {
  if (printer_->ExecutePrinterSetupDialog(this)) layOut();
}

// The form is created without a parent and handed to the main window to host.
TfrmVESKStandardPlotForm* ShowStandardPlot(IMainWindow* mainForm, PDataStack stack) {
  auto* form = new TfrmVESKStandardPlotForm(stack);
  mainForm->AddChildWindow(form);
  return form;
}

namespace {

// The form plots only selected data sets, so every set in the first stack is selected before the
// form is built.
TOpenedView OpenStandardPlotView(IMainWindow& mainForm, const TDesktopRequest&) {
  TOpenedView view;
  if (mainForm.DataStacks().empty()) {
    view.error = "there is no data stack";
    return view;
  }
  PDataStack stack = mainForm.DataStacks().front();
  for (PDataSet ds : stack->DataSets) ds->Selected = true;
  auto* form = ShowStandardPlot(&mainForm, stack);
  if (auto* sub = qobject_cast<QWidget*>(form->parent())) sub->showMaximized();
  view.window = form;
  view.exportTo = WindowExport(form, "standard plot");
  return view;
}

// Runs RegisterDesktopView during static initialisation, which makes the view available under this
// name. The stored value exists only so that the call runs.
const bool registered = RegisterDesktopView("standardplot", &OpenStandardPlotView);

}  // namespace

}  // namespace vesk::gui
