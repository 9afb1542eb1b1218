#include "CliLoad.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "CliCommand.h"
#include "base/TextFile.h"
#include "formats/VESKFileFormats.h"

namespace vesk::cli {

int32_t CliFormat(const std::string& argument, const char* option) {
  int32_t format = ParseFormatArgument(argument);
  if (format == 0) CliError(std::string("unknown format '") + argument + "' for " + option + " (see vesk formats)");
  return format;
}

namespace {

int32_t FormatOfFile(const std::string& file, int32_t format) {
  int32_t f = format;
  if (f == 0) f = FormatOfExtension(file);
  if (f == 0) f = 1;
  return f;
}

void ReportEmptyFile(const std::string& file, int32_t format) {
  if (!file_exists(file))
    std::fprintf(stderr, "vesk: %s: cannot read the file\n", file.c_str());
  else
    std::fprintf(stderr, "vesk: %s: no data sets found (read as %s)\n", file.c_str(),
                 FindFileFormat(FormatOfFile(file, format))->Name);
}

}  // namespace

bool CliLoadFiles(const std::vector<std::string>& files, int32_t format, TDataStack& stack) {
  bool ok = true;
  for (const std::string& file : files) {
    if (LoadFile(file, &stack, FormatOfFile(file, format)) > 0) continue;
    ok = false;
    ReportEmptyFile(file, format);
  }
  return ok;
}

bool CliForEachFile(const std::vector<std::string>& files, int32_t format,
                    const std::function<void(const std::string& file, TDataStack& stack)>& emit) {
  const size_t n = files.size();
  const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), n);
  const size_t ahead = 2 * threads;  // files read before their turn to be printed
  struct TSlot {
    std::unique_ptr<TDataStack> Stack;
    int32_t Loaded = 0;
    bool Done = false;
  };
  std::vector<TSlot> slots(n);
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0, emitted = 0;
  auto read = [&] {
    for (;;) {
      size_t i;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return next >= n || next < emitted + ahead; });
        if (next >= n) return;
        i = next++;
      }
      auto stack = std::make_unique<TDataStack>();
      int32_t loaded = 0;
      try {
        loaded = LoadFile(files[i], stack.get(), FormatOfFile(files[i], format));
      } catch (const std::exception&) {
        stack = std::make_unique<TDataStack>();  // out of memory or the like: the file gives nothing
      }
      std::lock_guard lock(mutex);
      slots[i].Stack = std::move(stack);
      slots[i].Loaded = loaded;
      slots[i].Done = true;
      changed.notify_all();
    }
  };
  std::vector<std::thread> readers;
  for (size_t t = 0; t < threads; ++t) readers.emplace_back(read);
  bool ok = true;
  for (size_t i = 0; i < n; ++i) {
    std::unique_ptr<TDataStack> stack;
    int32_t loaded = 0;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return slots[i].Done; });
      stack = std::move(slots[i].Stack);
      loaded = slots[i].Loaded;
    }
    if (loaded > 0) {
      emit(files[i], *stack);
    } else {
      ok = false;
      ReportEmptyFile(files[i], format);
    }
    stack.reset();
    std::lock_guard lock(mutex);
    ++emitted;
    changed.notify_all();
  }
  for (std::thread& t : readers) t.join();
  return ok;
}

}  // namespace vesk::cli
