// What the windows need of the main window. TfrmMainForm implements it; a window holds this
// instead of the main window itself, so that no window needs the shell that opens it.
#pragma once

#include <vector>

#include "model/VESKDataTypes.h"

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace vesk::gui {

class IMainWindow {
 public:
  virtual ~IMainWindow() = default;

  // The main window itself: the owner of single windows, the frame dialogs are centred on.
  virtual QWidget* AsWidget() = 0;
  virtual QMdiArea* MdiArea() const = 0;
  // Adds a child window to the frame and shows it.
  virtual QMdiSubWindow* AddChildWindow(QWidget* widget) = 0;

  // The open data stacks in the order the dialogs offer them; the main window owns them.
  virtual const std::vector<PDataStack>& DataStacks() const = 0;
  virtual bool HasDataStack(PDataStack stack) const = 0;
  // The stack windows show their stacks again (after their data sets or selection changed).
  virtual void RefreshDataStacks() = 0;
  // The result windows take changed settings.
  virtual void UpdateResultWindows() = 0;
  // Turns the result of an operation into windows and stacks.
  virtual void ProcessOperationResult(TOperationResult& result) = 0;
  // The header editor on `header`; false when the user cancelled.
  virtual bool EditHeader(THeader& header) = 0;
};

}  // namespace vesk::gui
