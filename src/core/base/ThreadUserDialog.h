// A dialog for one thread: work done on a helper thread (reading a file while the window stays
// painted) keeps its messages for the thread that shows them.
#pragma once

#include "base/UserDialog.h"

namespace vesk {

// Installs a dialog for the calling thread alone, over the program's one (null removes it),
// and returns the previous one.
IUserDialog* SetThreadUserDialog(IUserDialog* dialog);

}  // namespace vesk
