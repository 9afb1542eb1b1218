#include "app/DesktopCommandLine.h"

#include "app/VESKMainForm.h"
#include "math/VESKChronoForm.h"
#include "math/VESKMathForm.h"

namespace vesk::gui {

namespace {

bool takeValue(const QStringList& args, int& i, const QString& option, QString& value, QString& error) {
  if (i + 1 >= args.size()) {
    error = option + " needs a value";
    return false;
  }
  value = args[++i];
  return true;
}

bool toInt(const QString& option, const QString& text, int minimum, int& value, QString& error) {
  bool ok = false;
  int number = text.toInt(&ok);
  if (!ok || number < minimum) {
    error = option + " expects a whole number of at least " + QString::number(minimum) + ", not '" +
            text + "'";
    return false;
  }
  value = number;
  return true;
}

}  // namespace

bool ParseDesktopArgs(const QStringList& args, TDesktopRequest& request, QString& error) {
  bool references = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    QString value;
    if (arg == "--options") {
      if (!takeValue(args, i, arg, request.optionsFile, error)) return false;
    } else if (arg == "--set") {
      if (!takeValue(args, i, arg, value, error)) return false;
      request.sets << value;
    } else if (arg == "--show") {
      if (!takeValue(args, i, arg, request.view, error)) return false;
      if (!FindDesktopView(request.view) && request.view != "main") {
        error = "unknown view '" + request.view + "'; the views are: " + DesktopViewNames().join(", ");
        return false;
      }
    } else if (arg == "--port") {
      if (!takeValue(args, i, arg, request.port, error)) return false;
    } else if (arg == "--counter") {
      if (!takeValue(args, i, arg, value, error) || !toInt(arg, value, 0, request.counter, error))
        return false;
    } else if (arg == "--wait") {
      if (!takeValue(args, i, arg, value, error) || !toInt(arg, value, 0, request.waitMs, error))
        return false;
    } else if (arg == "--screenshot") {
      if (!takeValue(args, i, arg, request.screenshot, error)) return false;
    } else if (arg == "--export") {
      if (!takeValue(args, i, arg, request.exportFile, error)) return false;
    } else if (arg == "--references") {
      references = true;
    } else if (arg.startsWith("--")) {
      error = "unknown option " + arg;
      return false;
    } else {
      (references ? request.references : request.files) << arg;
    }
  }
  return true;
}

// The views of the dialogs the main window owns: they open on the main window's one instance.
namespace {

// Selects every data set of Data stack 1 and 2, as the desktop command line's views work on them.
void SelectAllStartSets(TfrmMainForm& main) {
  for (size_t i = 0; i < main.DataStackList.size() && i < 2; ++i)
    for (PDataSet ds : main.DataStackList[i]->DataSets) ds->Selected = true;
  main.RefreshDataStacks();
}

TOpenedView NoMainForm() {
  TOpenedView view;
  view.error = "the view needs the main window";
  return view;
}

// `--show operations` opens the browser in math mode on every data set of Data stack 1 (and 2),
// Data stack 1 as the source, on the first indexation (the operation a ring-width series most
// often meets) so that the picture shows a parameter block.
TOpenedView OpenOperationsView(IMainWindow& window, const TDesktopRequest&) {
  auto* main = dynamic_cast<TfrmMainForm*>(&window);
  if (!main) return NoMainForm();
  SelectAllStartSets(*main);
  TfrmVESKMath* browser = main->MathForm();
  browser->Prepare(1, main->DataStackList, main->DataStackList.empty() ? "" : main->DataStackList.front()->Name,
                   600);
  browser->show();
  TOpenedView view;
  view.window = browser;
  view.isDialog = true;
  return view;
}

// `--show chrono` opens the dialog in mode chrmdAll on every data set of Data stack 1 (and 2).
TOpenedView OpenChronoView(IMainWindow& window, const TDesktopRequest&) {
  auto* main = dynamic_cast<TfrmMainForm*>(&window);
  if (!main) return NoMainForm();
  SelectAllStartSets(*main);
  TfrmVESKChrono* dialog = main->ChronoForm();
  dialog->Prepare(main->DataStackList, chrmdAll);
  dialog->show();
  TOpenedView view;
  view.window = dialog;
  view.isDialog = true;
  return view;
}

const bool registeredOperations = RegisterDesktopView("operations", &OpenOperationsView);
const bool registeredChrono = RegisterDesktopView("chrono", &OpenChronoView);

}  // namespace

}  // namespace vesk::gui
