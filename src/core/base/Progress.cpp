/*
 * Keeps the installed progress sink, falls back to a silent one when none is set, and returns the
 * previous sink on each swap.
 */
#include "base/Progress.h"

namespace vesk {

namespace {
TNullProgress g_null;
IProgress* g_progress = nullptr;
}  // namespace

IProgress& Progress() { return g_progress ? *g_progress : g_null; }

IProgress* SetProgress(IProgress* progress) {
  IProgress* previous = g_progress;
  g_progress = progress;
  return previous;
}

}  // namespace vesk
