/*
 * Builds and decorates the windows' actions and dialogs. MakeAction gives an action its hint, tag
 * and shortcut, and AddWindowAction ties that shortcut to one window. ForwardStatusTip carries the
 * hints of controls in child windows up to the nearest main window's status bar. SetUpIconTheme
 * has to run before ActionIcon, because the themed lookups use the search paths and theme name it
 * sets. ActionIcon then resolves an object name against three tables in turn, and ApplyToolIcons
 * fills only the tool buttons that have no picture yet; ProgramIcon and the letter icons are
 * painted at run time rather than loaded.
 */
#include "widgets/GuiCommon.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "base/UserDialog.h"

namespace vesk::gui {

QAction* MakeAction(QObject* parent, const QString& objectName, const QString& caption,
                    const QString& hint, int tag, const QKeySequence& shortcut) {
  // The action belongs to parent through Qt's object tree, so parent deletes it.
  auto* action = new QAction(caption, parent);
  action->setObjectName(objectName);
  // The status tip keeps the hint exactly as given, accelerator marks included.
  action->setStatusTip(hint);
  // The tooltip gets a copy with every '&' removed, so the hint "&Open a file" shows as "Open a
  // file".
  action->setToolTip(QString(hint).remove('&'));
  // An empty key sequence leaves the action without a shortcut instead of setting an empty one.
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  // Stored as the "Tag" property, which Tag() reads back, so the language texts can find the
  // action by its number.
  SetTag(action, tag);
  return action;
}

QAction* AddWindowAction(QWidget* window, QAction* action) {
  // With Qt's default window-wide context, the shortcut would fire wherever the focus is in the
  // top-level window, other child windows included. Returns the same action so that calls can be
  // chained.
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  window->addAction(action);
  return action;
}

bool ForwardStatusTip(QWidget* child, QEvent* event) {
  // Any event other than a status tip is left to the caller by returning false.
  if (event->type() != QEvent::StatusTip) return false;
  // The search starts at the child's parent and stops at the first QMainWindow above it. A widget
  // with no main window above it shows nothing and returns false.
  for (QWidget* w = child->parentWidget(); w; w = w->parentWidget())
    if (auto* main = qobject_cast<QMainWindow*>(w)) {
      // The tip replaces the bar's current message, and an empty tip clears it.
      main->statusBar()->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
      return true;
    }
  return false;
}

void FitTitle(QWidget* dialog) {
  // The width is measured with the font the toolkit uses for MDI sub-window title bars, made bold.
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  titleFont.setBold(true);
  // Room for the icon and the three title-bar buttons besides the text.
  const int needed = QFontMetrics(titleFont).horizontalAdvance(dialog->windowTitle()) + 150;
  // Only raises the minimum width; a dialog whose minimum is already larger keeps it.
  if (dialog->minimumWidth() < needed) dialog->setMinimumWidth(needed);
}

void NotAvailableYet(const QString& caption) {
  // Accelerator marks and the ellipsis are dropped, so "&Print..." appears in the message as
  // "Print".
  QString name = QString(caption).remove('&').remove("...").trimmed();
  UserDialog().Information("\"" + name.toStdString() +
                           "\" is not available yet in this version of VESKWin.");
}

}  // namespace vesk::gui

#include <QApplication>
#include <QPainter>
#include <QToolBar>
#include <map>

namespace vesk::gui {

void SetUpIconTheme() {
  // The desktop's own theme where there is one; Breeze where the session names none (a bare
  // X server, the offscreen platform) or only the empty base theme.
  // Platforms without a desktop theme of their own (offscreen, a bare X server) search only
  // the program's resources: add the system's icon folders.
  QStringList paths = QIcon::themeSearchPaths();
  // Each "icons" folder of the generic data locations is appended once, after the paths already
  // set, so the existing entries keep their priority.
  for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons",
                                                      QStandardPaths::LocateDirectory))
    if (!paths.contains(dir)) paths << dir;
  QIcon::setThemeSearchPaths(paths);
  // Icons missing from the active theme are looked up in Breeze.
  QIcon::setFallbackThemeName("breeze");
  // Only an empty theme name or the base "hicolor" theme is replaced; any other desktop theme
  // stays in use.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("breeze");
}

QIcon ProgramIcon() {
  // Paints 64×64 pixels: a filled ellipse with a dark outline, then four rings around (30, 33).
  // The rings have vertical radii 8, 14, 20 and 26, each 5 % wider horizontally, and the centre
  // point is drawn last.
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(90, 55, 25), 3));
  p.setBrush(QColor(222, 184, 135));
  p.drawEllipse(QRectF(3, 5, 58, 54));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(140, 90, 45), 2));
  for (int r = 8; r < 27; r += 6) p.drawEllipse(QPointF(30, 33), r * 1.05, r);
  p.setPen(QPen(QColor(90, 55, 25), 3));
  p.drawPoint(QPointF(30, 33));
  return QIcon(pm);
}

namespace {

// A short text in a rounded frame, in the outline colour of the program's own icons.
QIcon letterIcon(const QString& text) {
  QPixmap pm(48, 48);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(49, 54, 59), 3));
  p.setBrush(QColor(239, 240, 241));
  p.drawRoundedRect(QRectF(4, 4, 40, 40), 6, 6);
  QFont f = p.font();
  f.setBold(true);
  // One character is drawn 24 pixels high and longer texts 18 pixels high, centred in the 40-pixel
  // frame.
  f.setPixelSize(text.size() > 1 ? 18 : 24);
  p.setFont(f);
  p.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter, text);
  return QIcon(pm);
}

}  // namespace

// The three tables are built once, on the first call. The lookup order is: a themed name whose
// icon the theme supplies, then the program's resource picture, then a letter icon, and otherwise
// a null icon.
QIcon ActionIcon(const QString& objectName) {
  // Commands every desktop has a picture for: the icon theme's (freedesktop names).
  static const std::map<QString, QString> themed = {
      {"ActionLoad", "document-open"},          {"ActionAdd", "document-import"},
      {"ActionSaveBack", "document-save"},      {"ActionSave", "document-save"},
      {"ActionSaveAsGroupedFile", "document-save-as"},
      {"ActionSaveAsSeparateFiles", "document-save-all"},
      {"ActionAppend", "document-export"},      {"ActionClear", "edit-clear"},
      {"ActionCut", "edit-cut"},                {"ActionCopy", "edit-copy"},
      {"ActionPaste", "edit-paste"},            {"ActionRemove", "edit-delete"},
      {"ActionSelectAll", "edit-select-all"},   {"ActionSelectNone", "edit-select-none"},
      {"ActionSelectInvert", "edit-select-invert"},
      {"ActionEditHeader", "document-properties"},
      {"ActionPrint", "document-print"},        {"ActionPrinterSetup", "document-print-preview"},
      {"ActionExit", "application-exit"},       {"WindowClose1", "window-close"},
      {"WindowCloseAll1", "window-close"},      {"ActionOptions", "configure"},
      {"ActionEnglischHelp", "help-contents"},  {"ActionGermanHelp", "help-contents"},
      {"ActionAbout", "help-about"},            {"ActionFind", "edit-find"},
      {"ActionZoomIn", "zoom-in"},              {"ActionZoomOut", "zoom-out"},
      {"ActionCopyToClipboard", "edit-copy"},   {"ActionExport", "document-export"},
      {"ActionShowHideGrid", "view-grid"},      {"ActionViewIndex", "format-list-ordered"},
      {"ActionViewDating", "view-calendar"},    {"ActionGraphShowHideGrid", "view-grid"},
      {"ActionFitGraphXYToChart", "zoom-fit-best"},
      {"ActionFitGraphXToChart", "zoom-fit-width"},
      {"ActionFitGraphYToChart", "zoom-fit-height"},
      {"ActionGraphSelectPrevious", "go-previous"},
      {"ActionGraphSelectNext", "go-next"},     {"ActionFreezeGraph", "object-locked"},
      {"ActionGraphEditHeader", "document-properties"},
      {"ActionApplyGraphChanges", "dialog-ok-apply"},
  };
  // The program's own commands: its own pictures (resource icons.qrc).
  static const std::map<QString, QString> own = {
      {"ActionNewWorkingStack", "stack-working"},
      {"ActionNewSampleStack", "stack-sample"},
      {"ActionNewReferenceStack", "stack-reference"},
      {"WindowCascade1", "window-cascade"},
      {"WindowTileHorizontal1", "window-tile-horizontal"},
      {"WindowTileVertical1", "window-tile-vertical"},
      {"ActionData", "data-operations"},
      {"ActionMath", "math-operations"},
      {"ActionCrossDate", "cross-date"},
      {"ActionBuildChronoFromSamples", "chrono-from-samples"},
      {"ActionImplementSamplesToChrono", "chrono-implement"},
      {"ActionChrono", "chrono"},
      {"ActionNewMeasurement", "measure-new"},
      {"ActionModifyMeasurement", "measure-modify"},
      {"ActionSelectDuplicates", "select-duplicates"},
      {"ActionGraphList", "graph-list"},
      {"ActionGraphModule", "graph-module"},
      {"ActionMathGraph", "math-graph"},
      {"ActionStandardPlot", "standard-plot"},
      {"ActionFellingDate", "felling-date"},
  };
  if (auto t = themed.find(objectName); t != themed.end()) {
    QIcon icon = QIcon::fromTheme(t->second);
    // A theme that lacks the icon gives a null icon; that icon is not returned, and the search
    // goes on to the other tables.
    if (!icon.isNull()) return icon;
  }
  // The resource path is built from the table entry and returned without checking that the file
  // exists.
  if (auto o = own.find(objectName); o != own.end()) return QIcon(":/vesk-icons/" + o->second + ".svg");
  // Commands of the math graph that no picture says better than a short text.
  static const std::map<QString, QString> letters = {
      {"ActionGraphShowHideAverage", "Av"}, {"ActionMaximizeChartX", "AX"},
      {"ActionMaximizeChartY", "AY"},       {"ActionMaximizeChartXY", "A"},
      {"ActionApplyAllGraphChanges", "AA"}, {"ActionApplyAverageGraph", "A+"},
  };
  // Letter icons are painted anew on every call, not cached.
  if (auto l = letters.find(objectName); l != letters.end()) return letterIcon(l->second);
  return {};
}

void ApplyToolIcons(QToolBar* toolBar) {
  for (QAction* a : toolBar->actions()) {
    // Separators and actions that already have a picture are skipped, so icons set elsewhere are
    // kept. An action with no match gets a null icon and stays without a picture.
    if (a->isSeparator() || !a->icon().isNull()) continue;
    a->setIcon(ActionIcon(a->objectName()));
  }
}

}  // namespace vesk::gui
