/*
 * Keeps the views in one table built on first use, so a registration made from another file's
 * static initializer always finds it ready.
 */
#include "widgets/DesktopViews.h"

#include <map>

namespace vesk::gui {

namespace {

std::map<QString, TViewOpener>& views() {
  static std::map<QString, TViewOpener> table;
  return table;
}

}  // namespace

bool RegisterDesktopView(const QString& name, TViewOpener opener) {
  // A second registration under a name already taken is refused and the first opener stays.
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
