// The printing component every printing window owns: the platform printer with its print and
// printer setup dialogs, page borders in millimetres from the printer settings, and a page
// coordinate system whose origin is the top-left corner inside the borders.
//
// A window draws each page through one callback
//   draw(QPainter& painter, const QRectF& pageRect, int pageIndex)
// where the painter's origin is the page origin, its unit one device pixel, and pageRect is
// (0, 0, page width, page height) in those pixels. The same callback prints to the platform
// printer, to a PDF file (vector, the configured paper), to SVG and to PNG; PixelsPerMM() turns
// millimetres into page pixels for true-to-scale drawing.
#pragma once

#include <QObject>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "graphs/PrintPage.h"

class QPainter;
class QPrinter;
class QWidget;

namespace vesk::gui {

class TExtPrinter : public QObject {
  Q_OBJECT
 public:
  using TDrawPage = std::function<void(QPainter& painter, const QRectF& pageRect, int pageIndex)>;

  // Resolutions of the file outputs, dots per inch.
  static constexpr int kPdfResolution = 1200;
  static constexpr int kSvgResolution = 1200;
  static constexpr int kPngResolution = 150;

  explicit TExtPrinter(QObject* parent = nullptr);
  ~TExtPrinter() override;

  // Borders in millimetres; setting one recomputes the page values.
  int32_t BorderLeft() const { return borders_.Left; }
  int32_t BorderTop() const { return borders_.Top; }
  int32_t BorderRight() const { return borders_.Right; }
  int32_t BorderBottom() const { return borders_.Bottom; }
  void SetBorderLeft(int32_t mm);
  void SetBorderTop(int32_t mm);
  void SetBorderRight(int32_t mm);
  void SetBorderBottom(int32_t mm);
  void SetBorders(const TPageBorders& borders);
  // The four borders of the printer settings.
  void BordersFromSettings();

  // Passed to and read from the print dialog and the printer.
  int Copies = 1;
  bool Collate = true;
  int MinPage = 1;
  int MaxPage = 1;
  int FromPage = 1;
  int ToPage = 1;
  TPrintRange PrintRange = prAllPages;
  bool PrintToFile = false;
  QPageLayout::Orientation Orientation() const;
  void SetOrientation(QPageLayout::Orientation orientation);
  QString Title() const { return title_; }
  // The document title of the printer; never fails.
  void SetTitle(const QString& title) { title_ = title; }

  // Reads resolution, offsets, sheet size and colours of the current printer, then the page
  // values. Without any installed printer the printing goes to a PDF file of the configured
  // paper, and that is what is measured.
  void InitPrinter();
  const TPrinterPageValues& Values() const { return values_; }
  // Page pixels per millimetre, horizontally and vertically (0 without resolution).
  double PixelsPerMMX() const;
  double PixelsPerMMY() const;

  // The dialogs; InitPrinter after a confirmation. True when confirmed.
  bool ExecutePrintDialog(QWidget* parent);
  bool ExecutePrinterSetupDialog(QWidget* parent);
  TPrintRange GetPrintRange() const { return PrintRange; }
  int GetFromPage() const { return FromPage; }
  int GetToPage() const { return ToPage; }

  // Whether the platform knows any printer.
  static bool HasPrinters();
  // The platform printer the component prints to (shared by all windows for the run).
  QPrinter* Printer() const;

  // The document on the printer: BeginDoc starts it (the painter is GetCanvas() until EndDoc),
  // NewPage starts a further sheet, Abort throws the document away.
  bool BeginDoc();
  bool NewPage();
  void EndDoc();
  void Abort();
  void Refresh();
  QPainter* GetCanvas() const { return canvas_.get(); }

  // Page coordinates to device coordinates.
  int GetX(int x) const { return x + values_.FPixelOffsetX; }
  int GetY(int y) const { return y + values_.FPixelOffsetY; }
  QPoint Point(int x, int y) const { return {GetX(x), GetY(y)}; }
  QRect Rect(int left, int top, int right, int bottom) const;
  QRect Bounds(int left, int top, int width, int height) const;
  // The whole page in device coordinates.
  QRect GetPageRect() const;

  // Drawing on the printer's surface in page coordinates (between BeginDoc and EndDoc).
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Line(int x1, int y1, int x2, int y2);
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  void TextOut(int x, int y, const QString& text);
  void TextRect(const QRect& rect, int x, int y, const QString& text);
  void SetTextAlignment(int alignment) { textAlignment_ = alignment; }
  void SetPixels(int x, int y, const QColor& color);

  // Prints the pages (indices into the window's document, in this order) on the printer, one
  // sheet each. False with a one-sentence `error`.
  bool PrintPages(const std::vector<int>& pages, const TDrawPage& draw, QString& error);
  // The whole print command of a window: the print dialog offers pages 1 … pageCount (the
  // shown page as the current page when shownPage ≥ 0) and the chosen pages are printed. On a
  // machine without printers the user is offered a PDF file instead. `pagesToSheets` may turn
  // the chosen pages into the sheets to print (a page wider than the paper); by default each
  // page is one sheet. Errors are reported to the user; false when nothing was printed.
  bool Print(QWidget* parent, int pageCount, int shownPage, const TDrawPage& draw,
             const std::function<std::vector<int>(const std::vector<int>&)>& pagesToSheets = {});

  // The pages into a file, by its extension: ".pdf" one document with every page; ".svg" and
  // ".png" page 1 into the file itself and further pages into name-2.ext, name-3.ext …
  // False with a one-sentence `error`; a file that cannot be written completely is not left
  // behind half-written.
  bool ExportToFile(const QString& fileName, int pageCount, const TDrawPage& draw,
                    QString& error);
  bool ExportPdf(const QString& fileName, int pageCount, const TDrawPage& draw, QString& error);
  bool ExportSvg(const QString& fileName, int pageCount, const TDrawPage& draw, QString& error);
  bool ExportPng(const QString& fileName, int pageCount, const TDrawPage& draw, QString& error);
  // The files ExportToFile writes for a document of pageCount pages.
  static QStringList ExportFileNames(const QString& fileName, int pageCount);

  // The page values the file outputs use at a resolution (the configured paper and borders).
  TPrinterPageValues FileValues(int dpi) const;

 private:
  void recompute();
  bool writePdf(const QString& fileName, const std::vector<int>& pages, const TDrawPage& draw,
                QString& error);
  bool printOnPrinter(QPrinter& printer, const std::vector<int>& pages, const TDrawPage& draw,
                      QString& error);

  TPageBorders borders_;
  TPrinterDevice device_;
  TPrinterPageValues values_;
  QString title_ = "VESKWin";
  std::unique_ptr<QPainter> canvas_;
  QPoint pen_;
  int textAlignment_ = 0;
};

}  // namespace vesk::gui
