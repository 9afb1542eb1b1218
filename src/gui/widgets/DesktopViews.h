// The views of the desktop command line (veskwin --show VIEW). Every window that can be
// started into registers itself here under its view name, from its own source file:
//   static const bool registered = RegisterDesktopView("mathgraph", &OpenMathGraphView);
// so that main() knows no window and a new window touches no shared file.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace vesk::gui {

class IMainWindow;

struct TDesktopRequest {
  QString optionsFile;   // --options: loaded instead of the remembered options file
  QStringList sets;      // --set Section.Key=Value, applied in order after loading
  QString view = "main"; // --show
  QString port;          // --port: a serial device path for the measuring device
  int counter = -1;      // --counter: a model of `vesk device --list`; -1 = the settings' model
  int waitMs = -1;       // --wait; -1 = only let the windows settle
  QString screenshot;    // --screenshot FILE.png
  QString exportFile;    // --export FILE
  QStringList files;     // into Data stack 1
  QStringList references;  // after --references: into Data stack 2
};

// What a view opened.
struct TOpenedView {
  // The view's window: a child window of the frame (pictured with the main window) or a dialog
  // (pictured on its own). nullptr when the view could not open; `error` then says why.
  QWidget* window = nullptr;
  bool isDialog = false;
  QString error;
  // The view's own output into `file` (by its extension), through the view's normal path
  // (printing for graph windows, saving for the measuring window). Empty: the view exports
  // nothing. False with a one-sentence `error`.
  std::function<bool(const QString& file, QString& error)> exportTo;
};

// Opens the view on the main window once the start files are loaded, the way its menu action
// would; modal dialogs are shown without blocking.
using TViewOpener = std::function<TOpenedView(IMainWindow& mainForm, const TDesktopRequest& request)>;

// The exportTo of a view whose window exports with `bool ExportTo(const QString&, QString&)`;
// refuses with "the <what> is closed" once the window is gone.
template <class TWindow>
std::function<bool(const QString&, QString&)> WindowExport(TWindow* window, const QString& what) {
  QPointer<TWindow> guarded(window);
  return [guarded, what](const QString& file, QString& error) {
    if (!guarded) {
      error = "the " + what + " is closed";
      return false;
    }
    return guarded->ExportTo(file, error);
  };
}

bool RegisterDesktopView(const QString& name, TViewOpener opener);
const TViewOpener* FindDesktopView(const QString& name);
// "main" and every registered view, sorted.
QStringList DesktopViewNames();

}  // namespace vesk::gui
