/*
 * Shared helpers for the desktop windows: they build actions, pass status tips up to the main
 * window, show the "not available yet" notice, and draw the program icon and the toolbar pictures
 * in code. MakeAction stores each action's object name. ApplyToolIcons later looks up that name,
 * first in a table of the style's standard icons and then in a table of letter badges that
 * letterIcon draws. Neither icon builder needs image files.
 */
#include "app/GuiCommon.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "base/UserDialog.h"

namespace vesk::gui {

QAction* MakeAction(QObject* parent, const QString& objectName, const QString& caption,
                    const QString& hint, int tag, const QKeySequence& shortcut) {
  // The parent QObject owns the new action and deletes it along with itself.
  auto* action = new QAction(caption, parent);
  action->setObjectName(objectName);
  action->setStatusTip(hint);
  // The tool tip drops the '&' mnemonic markers, e.g. "&Load file" shows as "Load file". The
  // status tip keeps the hint unchanged.
  action->setToolTip(QString(hint).remove('&'));
  // An empty sequence leaves the action without a shortcut.
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  SetTag(action, tag);
  return action;
}

// Returns true only when the event is a status tip and a QMainWindow ancestor showed it. The
// caller can use the result to treat the event as handled.
bool ForwardStatusTip(QWidget* child, QEvent* event) {
  if (event->type() != QEvent::StatusTip) return false;
  // The search starts at the parent and goes up, and the nearest main window shows the tip. A
  // widget outside any main window gets false.
  for (QWidget* w = child->parentWidget(); w; w = w->parentWidget())
    if (auto* main = qobject_cast<QMainWindow*>(w)) {
      main->statusBar()->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
      return true;
    }
  return false;
}

void NotAvailableYet(const QString& caption) {
  // Example: "&Export..." becomes "Export" in the message.
  QString name = QString(caption).remove('&').remove("...").trimmed();
  UserDialog().Information("\"" + name.toStdString() +
                           "\" is not available yet in this version of VESKWin.");
}

}  // namespace vesk::gui

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <map>

namespace vesk::gui {

namespace {

// A 16 x 16 picture with a short text, for commands the style has no picture for.
QIcon letterIcon(const QString& text, const QColor& color) {
  // The transparent fill keeps the corners outside the rounded square see-through.
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color.darker(140), 2));
  p.setBrush(color.lighter(170));
  p.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
  QFont f = p.font();
  f.setBold(true);
  // Texts of three or more characters, such as "Ch+", get 11 px so they fit inside the badge.
  // Shorter texts get 15 px.
  f.setPixelSize(text.size() > 2 ? 11 : 15);
  p.setFont(f);
  p.setPen(color.darker(180));
  // The text is centred in the whole 32 px pixmap, not only in the drawn square.
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, text);
  return QIcon(pm);
}

}  // namespace

QIcon ProgramIcon() {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // A filled ellipse with a dark outline forms the disc.
  p.setPen(QPen(QColor(90, 55, 25), 3));
  p.setBrush(QColor(222, 184, 135));
  p.drawEllipse(QRectF(3, 5, 58, 54));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(140, 90, 45), 2));
  // The loop draws rings with r = 8, 14, 20 and 26 (it stops below 27), all around (30, 33). Each
  // ring is slightly wider than it is tall (x radius r × 1.05).
  for (int r = 8; r < 27; r += 6) p.drawEllipse(QPointF(30, 33), r * 1.05, r);
  p.setPen(QPen(QColor(90, 55, 25), 3));
  // A thick point marks the shared centre of the rings.
  p.drawPoint(QPointF(30, 33));
  return QIcon(pm);
}

void ApplyToolIcons(QToolBar* toolBar) {
  QStyle* style = QApplication::style();
  // Both tables are built again on every call.
  const std::map<QString, QStyle::StandardPixmap> standard = {
      {"ActionLoad", QStyle::SP_DialogOpenButton},
      {"ActionAdd", QStyle::SP_FileDialogNewFolder},
      {"ActionSaveBack", QStyle::SP_DialogSaveButton},
      {"ActionRemove", QStyle::SP_TrashIcon},
      {"ActionClear", QStyle::SP_DialogResetButton},
  };
  const std::map<QString, std::pair<QString, QColor>> letters = {
      {"ActionNewWorkingStack", {"W", QColor(90, 90, 90)}},
      {"ActionNewSampleStack", {"S", QColor(30, 110, 40)}},
      {"ActionNewReferenceStack", {"R", QColor(40, 70, 160)}},
      {"WindowCascade1", {"Ca", QColor(90, 90, 90)}},
      {"WindowTileHorizontal1", {"=", QColor(90, 90, 90)}},
      {"WindowTileVertical1", {"||", QColor(90, 90, 90)}},
      {"ActionData", {"D", QColor(150, 100, 20)}},
      {"ActionMath", {"M", QColor(150, 30, 30)}},
      {"ActionCrossDate", {"CD", QColor(120, 40, 140)}},
      {"ActionBuildChronoFromSamples", {"Ch", QColor(20, 120, 120)}},
      {"ActionImplementSamplesToChrono", {"Ch+", QColor(20, 120, 120)}},
      {"ActionNewMeasurement", {"N", QColor(30, 110, 40)}},
      {"ActionModifyMeasurement", {"Mo", QColor(30, 110, 40)}},
      {"ActionSaveAsGroupedFile", {"SG", QColor(40, 70, 160)}},
      {"ActionSaveAsSeparateFiles", {"SS", QColor(40, 70, 160)}},
      {"ActionAppend", {"A", QColor(40, 70, 160)}},
      {"ActionCut", {"X", QColor(90, 90, 90)}},
      {"ActionCopy", {"C", QColor(90, 90, 90)}},
      {"ActionPaste", {"P", QColor(90, 90, 90)}},
      {"ActionSelectAll", {"+", QColor(170, 30, 30)}},
      {"ActionSelectNone", {"-", QColor(170, 30, 30)}},
      {"ActionSelectDuplicates", {"=", QColor(170, 30, 30)}},
      {"ActionSelectInvert", {"!", QColor(170, 30, 30)}},
      {"ActionEditHeader", {"H", QColor(150, 100, 20)}},
      {"ActionGraphList", {"GL", QColor(120, 40, 140)}},
      {"ActionGraphModule", {"GM", QColor(120, 40, 140)}},
      {"ActionMathGraph", {"MG", QColor(120, 40, 140)}},
      {"ActionStandardPlot", {"SP", QColor(120, 40, 140)}},
      {"ActionSave", {"S", QColor(40, 70, 160)}},
      {"ActionPrint", {"Pr", QColor(90, 90, 90)}},
      {"ActionPrinterSetup", {"PS", QColor(90, 90, 90)}},
      {"ActionGraphShowHideGrid", {"#", QColor(90, 90, 90)}},
      {"ActionGraphShowHideAverage", {"Av", QColor(30, 110, 40)}},
      {"ActionFitGraphXToChart", {"SX", QColor(40, 70, 160)}},
      {"ActionFitGraphYToChart", {"SY", QColor(40, 70, 160)}},
      {"ActionFitGraphXYToChart", {"S", QColor(40, 70, 160)}},
      {"ActionMaximizeChartX", {"AX", QColor(20, 120, 120)}},
      {"ActionMaximizeChartY", {"AY", QColor(20, 120, 120)}},
      {"ActionMaximizeChartXY", {"A", QColor(20, 120, 120)}},
      {"ActionFreezeGraph", {"F", QColor(170, 30, 30)}},
      {"ActionGraphSelectPrevious", {"<", QColor(90, 90, 90)}},
      {"ActionGraphSelectNext", {">", QColor(90, 90, 90)}},
      {"ActionCopyToClipboard", {"C", QColor(90, 90, 90)}},
      {"ActionExport", {"Ex", QColor(40, 70, 160)}},
      {"ActionGraphEditHeader", {"H", QColor(150, 100, 20)}},
      {"ActionApplyGraphChanges", {"Ap", QColor(30, 110, 40)}},
      {"ActionApplyAllGraphChanges", {"AA", QColor(30, 110, 40)}},
      {"ActionApplyAverageGraph", {"A+", QColor(30, 110, 40)}},
  };
  for (QAction* a : toolBar->actions()) {
    // Separators and actions that already have an icon are skipped, so a second call changes
    // nothing set earlier.
    if (a->isSeparator() || !a->icon().isNull()) continue;
    auto s = standard.find(a->objectName());
    // A standard style icon wins over a letter badge. An object name found in neither table leaves
    // the action without an icon.
    if (s != standard.end()) {
      a->setIcon(style->standardIcon(s->second));
      continue;
    }
    auto l = letters.find(a->objectName());
    if (l != letters.end()) a->setIcon(letterIcon(l->second.first, l->second.second));
  }
}

}  // namespace vesk::gui
