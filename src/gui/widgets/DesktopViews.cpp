#include "widgets/DesktopViews.h"

#include <map>

namespace vesk::gui {

namespace {

std::map<QString, TViewOpener>& views() {
  static std::map<QString, TViewOpener> table;
  return table;
}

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

bool RegisterDesktopView(const QString& name, TViewOpener opener) {
  return views().emplace(name, std::move(opener)).second;
}

const TViewOpener* FindDesktopView(const QString& name) {
  auto it = views().find(name);
  return it == views().end() ? nullptr : &it->second;
}

QStringList DesktopViewNames() {
  QStringList names{"main"};
  for (const auto& [name, opener] : views()) names << name;
  names.sort();
  return names;
}

}  // namespace vesk::gui
