/*
 * Prints and exports paged drawings. A TExtPrinter keeps page borders in millimetres and a
 * description of the one shared printer (device_). recompute passes both through ComputePageValues
 * into values_, and the canvas drawing calls use those values. The page-callback paths (printer,
 * PDF, SVG, PNG) draw each page through DrawPage. DrawPage moves the painter to the page origin
 * and passes the callback a rectangle the size of the page. Print opens the print dialog, or asks
 * for a PDF file when no printer is installed. ExportToFile picks PDF, SVG or PNG by the file
 * suffix.
 */
#include "graphs/ExtPrinter.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTemporaryFile>
#include <cstdio>

#include "base/Progress.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "settings/VESKOptions.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

namespace {

// One printer for the whole run, as the platform has one current printer: a setup made in one
// window holds for every window. The painter's origin is the sheet's corner (full-page mode),
// so the component's borders alone decide where the page starts.
QPrinter& SharedPrinter() {
  // Built once, on first use, and kept for the whole run. When no printer is installed it writes
  // PDF on A4 paper.
  static QPrinter* printer = [] {
    auto* p = new QPrinter(QPrinter::HighResolution);
    if (!TExtPrinter::HasPrinters()) {
      p->setOutputFormat(QPrinter::PdfFormat);
      p->setPageSize(QPageSize(QPageSize::A4));
    }
    p->setFullPage(true);
    return p;
  }();
  return *printer;
}

// The paper size in pixels comes from the layout's full rectangle at the given resolution. For
// example, A4 at 600 dpi gives about 4961 x 7016 pixels. The same dpi is used for both axes.
TPrinterDevice DeviceOf(const QPageLayout& layout, int dpi, int colors) {
  QRect paper = layout.fullRectPixels(dpi);
  TPrinterDevice device;
  device.ResolutionXDPI = dpi;
  device.ResolutionYDPI = dpi;
  device.PaperWidthPix = paper.width();
  device.PaperHeightPix = paper.height();
  device.Colors = colors;
  return device;
}

// Draws one page with the painter's origin at the page origin.
void DrawPage(QPainter& painter, const TPrinterPageValues& v, const TExtPrinter::TDrawPage& draw,
              int page) {
  // save and restore keep this page's translation from adding onto the next page's translation.
  painter.save();
  painter.translate(v.FPixelOffsetX, v.FPixelOffsetY);
  draw(painter, QRectF(0, 0, v.FPageWidthPix, v.FPageHeightPix), page);
  painter.restore();
}

// Gives 0-based page indices: 3 gives {0, 1, 2}, and zero or a negative count gives an empty list.
std::vector<int> AllPages(int pageCount) {
  std::vector<int> pages;
  for (int p = 0; p < pageCount; ++p) pages.push_back(p);
  return pages;
}

// Replaces `target` by `written` in one step; the old file stays when that fails.
bool ReplaceFile(const QString& written, const QString& target) {
  // encodeName turns each path into the local 8-bit form that C rename needs. The result is true
  // only when rename returns 0.
  return std::rename(QFile::encodeName(written).constData(),
                     QFile::encodeName(target).constData()) == 0;
}

// Progress of a document of several pages, with the user's way to stop it.
class TPageProgress {
 public:
  // A progress window opens only for more than one page. With a single page nothing is shown, and
  // Page always returns true.
  TPageProgress(size_t pages, const std::string& info) : pages_(static_cast<int>(pages)) {
    if (pages_ > 1) Progress().InitProgress("VESKWin", info, "", pages_);
  }
  ~TPageProgress() {
    if (pages_ > 1) Progress().ExitProgress();
  }
  // False when the user asked to stop.
  bool Page(int index) {
    // The status text counts from 1, so index 0 of 3 shows "Page 1/3".
    return pages_ <= 1 || Progress().ChangeProgressAndStatus(
                              index, "Page " + std::to_string(index + 1) + "/" + std::to_string(pages_));
  }

 private:
  int pages_;
};

// writePdf compares errors against this text, so a cancelled print keeps its own message.
const char* const kCancelled = "Printing was cancelled.";

QString CannotWrite(const QString& file) { return "Cannot write " + QDir::toNativeSeparators(file) + "."; }

}  // namespace

// BordersFromSettings already recomputes while device_ is still unset. InitPrinter then recomputes
// with the real printer values.
TExtPrinter::TExtPrinter(QObject* parent) : QObject(parent) {
  BordersFromSettings();
  InitPrinter();
}

TExtPrinter::~TExtPrinter() {
  // Ends a painter that BeginDoc left open, so the printer job is closed when the object goes.
  if (canvas_ && canvas_->isActive()) canvas_->end();
}

// Each border setter recomputes, so values_ always match borders_.
void TExtPrinter::SetBorderLeft(int32_t mm) {
  borders_.Left = mm;
  recompute();
}
void TExtPrinter::SetBorderTop(int32_t mm) {
  borders_.Top = mm;
  recompute();
}
void TExtPrinter::SetBorderRight(int32_t mm) {
  borders_.Right = mm;
  recompute();
}
void TExtPrinter::SetBorderBottom(int32_t mm) {
  borders_.Bottom = mm;
  recompute();
}
void TExtPrinter::SetBorders(const TPageBorders& borders) {
  borders_ = borders;
  recompute();
}

void TExtPrinter::BordersFromSettings() {
  const TPrinterOptions& p = Preferences().Printer;
  SetBorders({p.BorderLeft, p.BorderTop, p.BorderRight, p.BorderBottom});
}

QPageLayout::Orientation TExtPrinter::Orientation() const {
  return SharedPrinter().pageLayout().orientation();
}

// The orientation is set on the shared printer, so it changes for every TExtPrinter. Only this
// object reloads device_ here; the others reload it on Refresh, on a dialog or on BeginDoc.
void TExtPrinter::SetOrientation(QPageLayout::Orientation orientation) {
  SharedPrinter().setPageOrientation(orientation);
  InitPrinter();
}

bool TExtPrinter::HasPrinters() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

QPrinter* TExtPrinter::Printer() const { return &SharedPrinter(); }

void TExtPrinter::InitPrinter() {
  QPrinter& printer = SharedPrinter();
  // 1 << 24 colours for a colour printer, 2 for grayscale.
  int colors = printer.colorMode() == QPrinter::Color ? (1 << 24) : 2;
  device_ = DeviceOf(printer.pageLayout(), printer.resolution(), colors);
  // Full-page mode: the drawing surface starts at the sheet's corner.
  device_.PageOffsetXPix = 0;
  device_.PageOffsetYPix = 0;
  recompute();
}

void TExtPrinter::recompute() { values_ = ComputePageValues(device_, borders_); }

// There are 25.4 mm in an inch, so 600 dpi gives about 23.6 pixels per mm.
double TExtPrinter::PixelsPerMMX() const { return values_.FPrinterPageResolutionXDPI / 25.4; }
double TExtPrinter::PixelsPerMMY() const { return values_.FPrinterPageResolutionYDPI / 25.4; }

// Uses the shared printer's paper at a file resolution, always in full colour, and leaves values_
// as it was.
TPrinterPageValues TExtPrinter::FileValues(int dpi) const {
  return ComputePageValues(DeviceOf(SharedPrinter().pageLayout(), dpi, 1 << 24), borders_);
}

// The dialog starts from this object's fields and writes them back when accepted. prPageNums
// matches PageRange, prSelection matches CurrentPage, and anything else matches AllPages. A
// Selection answer is read back as prSelection as well.
bool TExtPrinter::ExecutePrintDialog(QWidget* parent) {
  QPrinter& printer = SharedPrinter();
  printer.setDocName(title_);
  printer.setCopyCount(Copies);
  printer.setCollateCopies(Collate);
  printer.setFromTo(FromPage, ToPage);
  printer.setPrintRange(PrintRange == prPageNums    ? QPrinter::PageRange
                        : PrintRange == prSelection ? QPrinter::CurrentPage
                                                    : QPrinter::AllPages);
  QPrintDialog dialog(&printer, parent);
  dialog.setMinMax(MinPage, MaxPage);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
  // The current-page choice is offered only when the range is already prSelection, which Print
  // sets when a page is shown.
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, PrintRange == prSelection);
  if (dialog.exec() != QDialog::Accepted) return false;
  switch (printer.printRange()) {
    case QPrinter::PageRange:
      PrintRange = prPageNums;
      break;
    case QPrinter::CurrentPage:
    case QPrinter::Selection:
      PrintRange = prSelection;
      break;
    default:
      PrintRange = prAllPages;
  }
  FromPage = printer.fromPage();
  ToPage = printer.toPage();
  Copies = printer.copyCount();
  Collate = printer.collateCopies();
  // Counts as printing to file when the dialog left an output file name.
  PrintToFile = !printer.outputFileName().isEmpty();
  // Full-page mode is set again after the dialog so the origin stays at the sheet's corner; then
  // device_ is reloaded.
  printer.setFullPage(true);
  InitPrinter();
  return true;
}

bool TExtPrinter::ExecutePrinterSetupDialog(QWidget* parent) {
  QPageSetupDialog dialog(&SharedPrinter(), parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  SharedPrinter().setFullPage(true);
  InitPrinter();
  return true;
}

// If begin fails, canvas_ is reset. Every drawing call checks canvas_, so they then do nothing.
// The device is read again once the job has started.
bool TExtPrinter::BeginDoc() {
  SharedPrinter().setDocName(title_);
  canvas_ = std::make_unique<QPainter>();
  if (!canvas_->begin(&SharedPrinter())) {
    canvas_.reset();
    return false;
  }
  InitPrinter();
  return true;
}

// False when no document was begun or the printer refuses the page.
bool TExtPrinter::NewPage() { return canvas_ && SharedPrinter().newPage(); }

void TExtPrinter::EndDoc() {
  if (canvas_ && canvas_->isActive()) canvas_->end();
  canvas_.reset();
}

// Aborts the printer job first; EndDoc then ends and drops the painter.
void TExtPrinter::Abort() {
  SharedPrinter().abort();
  EndDoc();
}

void TExtPrinter::Refresh() { InitPrinter(); }

// QRect built from two points includes both corners. Subtracting 1 makes the rectangle reach up
// to, but not include, GetX(right) and GetY(bottom).
QRect TExtPrinter::Rect(int left, int top, int right, int bottom) const {
  return QRect(QPoint(GetX(left), GetY(top)), QPoint(GetX(right) - 1, GetY(bottom) - 1));
}

// Only the corner goes through GetX and GetY; width and height are taken as they are.
QRect TExtPrinter::Bounds(int left, int top, int width, int height) const {
  return QRect(GetX(left), GetY(top), width, height);
}

QRect TExtPrinter::GetPageRect() const { return Bounds(0, 0, values_.FPageWidthPix, values_.FPageHeightPix); }

void TExtPrinter::MoveTo(int x, int y) { pen_ = Point(x, y); }

// The pen position moves even when no document is open, so a later LineTo starts from the right
// place.
void TExtPrinter::LineTo(int x, int y) {
  QPoint to = Point(x, y);
  if (canvas_) canvas_->drawLine(pen_, to);
  pen_ = to;
}

void TExtPrinter::Line(int x1, int y1, int x2, int y2) {
  MoveTo(x1, y1);
  LineTo(x2, y2);
}

void TExtPrinter::Rectangle(int left, int top, int right, int bottom) {
  if (canvas_) canvas_->drawRect(Rect(left, top, right, bottom));
}

void TExtPrinter::Ellipse(int left, int top, int right, int bottom) {
  if (canvas_) canvas_->drawEllipse(Rect(left, top, right, bottom));
}

void TExtPrinter::TextOut(int x, int y, const QString& text) {
  if (!canvas_) return;
  // The reference point is the top of the text at its left end, its centre or its right end.
  int width = canvas_->fontMetrics().horizontalAdvance(text);
  int left = GetX(x);
  if (textAlignment_ & Qt::AlignRight) left -= width;
  else if (textAlignment_ & Qt::AlignHCenter) left -= width / 2;
  canvas_->drawText(left, GetY(y) + canvas_->fontMetrics().ascent(), text);
}

void TExtPrinter::TextRect(const QRect& rect, int x, int y, const QString& text) {
  if (!canvas_) return;
  QRect device = Bounds(rect.left(), rect.top(), rect.width(), rect.height());
  canvas_->save();
  canvas_->setClipRect(device);
  // The text is drawn from (x, y) to the bottom-right corner of the rectangle and clipped to the
  // rectangle.
  canvas_->drawText(QRect(Point(x, y), device.bottomRight()), Qt::AlignTop | Qt::AlignLeft, text);
  canvas_->restore();
}

void TExtPrinter::SetPixels(int x, int y, const QColor& color) {
  if (!canvas_) return;
  // save and restore keep the caller's pen after the point is drawn.
  canvas_->save();
  canvas_->setPen(color);
  canvas_->drawPoint(Point(x, y));
  canvas_->restore();
}

bool TExtPrinter::printOnPrinter(QPrinter& printer, const std::vector<int>& pages,
                                 const TDrawPage& draw, QString& error) {
  if (pages.empty()) {
    error = "There is no page to print.";
    return false;
  }
  printer.setDocName(title_);
  QPainter painter;
  if (!painter.begin(&printer)) {
    error = printer.outputFileName().isEmpty() ? "The printer could not be started."
                                               : CannotWrite(printer.outputFileName());
    return false;
  }
  int colors = printer.colorMode() == QPrinter::Color ? (1 << 24) : 2;
  // Page values come from this printer's own layout and resolution, not from values_, so the
  // temporary PDF printer in writePdf gets correct sizes too.
  TPrinterPageValues v = ComputePageValues(DeviceOf(printer.pageLayout(), printer.resolution(), colors), borders_);
  TPageProgress progress(pages.size(), "Printing");
  for (size_t i = 0; i < pages.size(); ++i) {
    // Progress is checked before each page. A cancel aborts the printer job, so the pages already
    // drawn are not printed.
    if (!progress.Page(static_cast<int>(i))) {
      printer.abort();
      painter.end();
      error = kCancelled;
      return false;
    }
    // A new page is started only between pages; the first page uses the sheet that begin opened.
    if (i > 0 && !printer.newPage()) {
      painter.end();
      error = "The printer refused a new page.";
      return false;
    }
    DrawPage(painter, v, draw, pages[i]);
  }
  // The result of end tells whether the job finished, so a failed last write counts as an error.
  return painter.end();
}

bool TExtPrinter::PrintPages(const std::vector<int>& pages, const TDrawPage& draw, QString& error) {
  return printOnPrinter(SharedPrinter(), pages, draw, error);
}

bool TExtPrinter::Print(QWidget* parent, int pageCount, int shownPage, const TDrawPage& draw,
                        const std::function<std::vector<int>(const std::vector<int>&)>& pagesToSheets) {
  // When the caller gives a mapping, the chosen pages are turned into sheets; otherwise they pass
  // through as they are.
  auto sheetsOf = [&](const std::vector<int>& pages) {
    return pagesToSheets ? pagesToSheets(pages) : pages;
  };
  QString error;
  if (!HasPrinters()) {
    // Nothing to print on: the pages go into a PDF file of the configured paper.
    TFileDialogRequest request;
    request.Title = "No printer installed - print to PDF file";
    request.Filter = "PDF file (*.pdf)|*.pdf";
    request.DefaultSuffix = "pdf";
    request.Directory = QString::fromStdString(Preferences().General.WorkingDirectory);
    QString file = FileDialogs().SaveFile(parent, request);
    // An empty name means the user cancelled the file dialog; no message is shown.
    if (file.isEmpty()) return false;
    // A name without a suffix gets .pdf, so "plot" becomes "plot.pdf".
    if (QFileInfo(file).suffix().isEmpty()) file += ".pdf";
    if (!writePdf(file, sheetsOf(AllPages(pageCount)), draw, error)) {
      UserDialog().Error(error.toStdString());
      return false;
    }
    return true;
  }
  MinPage = 1;
  // The dialog range starts at 1 and is never empty: a pageCount of 0 still offers page 1.
  MaxPage = std::max(pageCount, 1);
  FromPage = 1;
  ToPage = MaxPage;
  PrintRange = shownPage >= 0 ? prSelection : prAllPages;
  // Borders are read again from the preferences before each print, so border changes made there
  // take effect.
  BordersFromSettings();
  if (!ExecutePrintDialog(parent)) return false;
  std::vector<int32_t> chosen = ChosenPages(PrintRange, FromPage, ToPage, pageCount, shownPage);
  std::vector<int> pages(chosen.begin(), chosen.end());
  // When nothing is chosen, Print returns false without a message.
  if (pages.empty()) return false;
  if (!PrintPages(sheetsOf(pages), draw, error)) {
    UserDialog().Error(error.toStdString());
    return false;
  }
  return true;
}

bool TExtPrinter::writePdf(const QString& fileName, const std::vector<int>& pages,
                           const TDrawPage& draw, QString& error) {
  // Written beside the target and put in its place when complete.
  QTemporaryFile part(QFileInfo(fileName).absoluteDir().filePath(".vesk-XXXXXX.pdf"));
  if (!part.open()) {
    error = CannotWrite(fileName);
    return false;
  }
  // Only the unique name is needed; the printer writes to it by name. QTemporaryFile still removes
  // the file on destruction while auto-remove is on.
  part.close();
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  // The PDF takes the shared printer's paper and orientation. Zero margins and full-page mode put
  // the origin at the sheet's corner, as on the shared printer.
  pdf.setResolution(kPdfResolution);
  pdf.setPageLayout(SharedPrinter().pageLayout());
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setFullPage(true);
  pdf.setCreator("VESKWin");
  pdf.setOutputFileName(part.fileName());
  if (!printOnPrinter(pdf, pages, draw, error)) {
    // Other failures are reported with the target file's name instead of the temporary name.
    if (!error.startsWith("There is") && error != kCancelled) error = CannotWrite(fileName);
    return false;
  }
  // The temporary file was made for this user alone; the PDF gets the rights of any new file.
  give_new_file_mode(S(part.fileName()), S(fileName));
  if (!ReplaceFile(part.fileName(), fileName)) {
    error = CannotWrite(fileName);
    return false;
  }
  // After the rename the temporary name no longer exists, so auto-remove is turned off.
  part.setAutoRemove(false);
  return true;
}

bool TExtPrinter::ExportPdf(const QString& fileName, int pageCount, const TDrawPage& draw,
                            QString& error) {
  return writePdf(fileName, AllPages(pageCount), draw, error);
}

bool TExtPrinter::ExportSvg(const QString& fileName, int pageCount, const TDrawPage& draw,
                            QString& error) {
  TPrinterPageValues v = FileValues(kSvgResolution);
  TPageProgress progress(static_cast<size_t>(pageCount), "Export");
  // The loop runs at least once. With zero pages, one blank white page is written and the draw
  // callback is not called.
  for (int page = 0; page < std::max(pageCount, 1); ++page) {
    if (!progress.Page(page)) {
      error = kCancelled;
      return false;
    }
    QString name = QString::fromStdString(PageFileName(fileName.toStdString(), page));
    // QSaveFile writes aside and replaces the target only on commit, so a failed page leaves the
    // old file in place.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
      error = CannotWrite(name);
      return false;
    }
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setResolution(kSvgResolution);
    svg.setSize(QSize(v.FPaperWidthPix, v.FPaperHeightPix));
    svg.setViewBox(QRect(0, 0, v.FPaperWidthPix, v.FPaperHeightPix));
    svg.setTitle(title_);
    QPainter painter;
    if (!painter.begin(&svg)) {
      error = CannotWrite(name);
      return false;
    }
    // White background, so the SVG is not transparent behind the drawing.
    painter.fillRect(QRect(0, 0, v.FPaperWidthPix, v.FPaperHeightPix), Qt::white);
    if (pageCount > 0) DrawPage(painter, v, draw, page);
    painter.end();
    if (!file.commit()) {
      error = CannotWrite(name);
      return false;
    }
  }
  return true;
}

bool TExtPrinter::ExportPng(const QString& fileName, int pageCount, const TDrawPage& draw,
                            QString& error) {
  TPrinterPageValues v = FileValues(kPngResolution);
  TPageProgress progress(static_cast<size_t>(pageCount), "Export");
  for (int page = 0; page < std::max(pageCount, 1); ++page) {
    if (!progress.Page(page)) {
      error = kCancelled;
      return false;
    }
    QString name = QString::fromStdString(PageFileName(fileName.toStdString(), page));
    // At least 1 x 1 pixels, so QImage never gets a zero size.
    QImage image(std::max(v.FPaperWidthPix, 1), std::max(v.FPaperHeightPix, 1), QImage::Format_RGB32);
    // Dots per metre are dpi divided by 0.0254; a resolution of 300 dpi, for example, gives 11811.
    image.setDotsPerMeterX(qRound(kPngResolution / 0.0254));
    image.setDotsPerMeterY(qRound(kPngResolution / 0.0254));
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      if (pageCount > 0) DrawPage(painter, v, draw, page);
    }
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
      error = CannotWrite(name);
      return false;
    }
  }
  return true;
}

bool TExtPrinter::ExportToFile(const QString& fileName, int pageCount, const TDrawPage& draw,
                               QString& error) {
  // The suffix is compared in lower case, so "Plot.PNG" is written as PNG.
  QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == "pdf") return ExportPdf(fileName, pageCount, draw, error);
  if (suffix == "svg") return ExportSvg(fileName, pageCount, draw, error);
  if (suffix == "png") return ExportPng(fileName, pageCount, draw, error);
  error = "Cannot export to " + QFileInfo(fileName).fileName() +
          ": the file name must end in .pdf, .svg or .png.";
  return false;
}

// Lists the files ExportToFile writes: a PDF is one file, and the other formats write one file per
// page, with at least one file.
QStringList TExtPrinter::ExportFileNames(const QString& fileName, int pageCount) {
  if (QFileInfo(fileName).suffix().toLower() == "pdf") return {fileName};
  QStringList names;
  for (int page = 0; page < std::max(pageCount, 1); ++page)
    names << QString::fromStdString(PageFileName(fileName.toStdString(), page));
  return names;
}

}  // namespace vesk::gui
