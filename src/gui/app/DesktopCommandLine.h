// The desktop command line:
//   veskwin [--options FILE] [--set Section.Key=Value]... [--show VIEW] [--port PATH]
//           [--counter INDEX] [--wait MS] [--screenshot FILE.png] [--export FILE]
//           [files...] [--references files...]
// The views are those registered in widgets/DesktopViews.h; the main window's own dialogs
// (operations, chrono) register theirs in DesktopCommandLine.cpp.
#pragma once

#include <QString>
#include <QStringList>

#include "widgets/DesktopViews.h"

namespace vesk::gui {

// Parses the arguments without the program name. False with a one-sentence `error`.
bool ParseDesktopArgs(const QStringList& args, TDesktopRequest& request, QString& error);

}  // namespace vesk::gui
