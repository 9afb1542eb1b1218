/*
 * Turns command-line file names into loaded data stacks, and chooseFormat picks each file's format
 * the same way on every path. CliLoadFiles reads the files one after another into one stack. In
 * CliForEachFile, reader threads claim files in list order and store each result in that file's
 * slot under one mutex, waiting when they get too far ahead. The calling thread takes the slots
 * strictly in order, emits or reports each file, frees its stack, and only then lets the readers
 * claim more.
 */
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
  // CliError only prints; the 0 that is returned is the caller's signal to stop.
  if (format == 0) CliError(std::string("unknown format '") + argument + "' for " + option + " (see vesk formats)");
  return format;
}

namespace {

// The format a file is read in: the one given, else one its content shows beyond doubt (the
// extensions are shared — .txt, .k, .m — or borrowed: Tucson files as .txt or .dat), else the
// extension's, else Heidelberg. `note` tells when the content overrules the extension.
int32_t chooseFormat(const std::string& file, int32_t format, std::string& note) {
  if (format != 0) return format;
  const int32_t byExtension = FormatOfExtension(file);
  // Content detection wins over the extension, and a note is produced whenever the two differ,
  // also when the extension names no format.
  if (int32_t f = DetectFormat(file)) {
    if (f != byExtension)
      note = "vesk: " + file + ": read as " + FindFileFormat(f)->Name + " (recognised by its content)\n";
    return f;
  }
  return byExtension != 0 ? byExtension : 1;
}

void ReportEmptyFile(const std::string& file, int32_t chosen) {
  if (!file_exists(file))
    std::fprintf(stderr, "vesk: %s: cannot read the file\n", file.c_str());
  else
    std::fprintf(stderr, "vesk: %s: no data sets found (read as %s)\n", file.c_str(),
                 FindFileFormat(chosen)->Name);
}

}  // namespace

int32_t CliFileFormat(const std::string& file, int32_t format) {
  std::string note;
  const int32_t f = chooseFormat(file, format, note);
  std::fputs(note.c_str(), stderr);
  return f;
}

bool CliLoadFiles(const std::vector<std::string>& files, int32_t format, TDataStack& stack,
                  std::vector<std::string>* origins) {
  bool ok = true;
  for (const std::string& file : files) {
    const int32_t f = CliFileFormat(file, format);
    const int32_t added = LoadFile(file, &stack, f);
    // Each data set this file added gets the file's name: 3 sets from a, then 2 from b, give
    // a,a,a,b,b. This runs before the empty check, so origins stays aligned with the stack either
    // way.
    if (origins) origins->resize(static_cast<size_t>(stack.DataSets.Count()), file);
    if (added > 0) continue;
    ok = false;
    ReportEmptyFile(file, f);
  }
  return ok;
}

bool CliForEachFile(const std::vector<std::string>& files, int32_t format,
                    const std::function<void(const std::string& file, TDataStack& stack)>& emit) {
  const size_t n = files.size();
  // hardware_concurrency may report 0, hence the floor of 1; there are never more threads than
  // files, and an empty list starts none and returns true.
  const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), n);
  const size_t ahead = 2 * threads;  // files read before their turn to be printed
  struct TSlot {
    std::unique_ptr<TDataStack> Stack;
    int32_t Loaded = 0;
    int32_t Format = 0;
    std::string Note;  // said on stderr in the files' order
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
        // A reader claims index next only while it is less than ahead past the emitted count. With
        // 4 threads (ahead 8) and file 0 not yet emitted, files 0 to 7 can be claimed, and the
        // readers then wait.
        changed.wait(lock, [&] { return next >= n || next < emitted + ahead; });
        if (next >= n) return;
        i = next++;
      }
      auto stack = std::make_unique<TDataStack>();
      int32_t loaded = 0;
      std::string note;
      const int32_t chosen = chooseFormat(files[i], format, note);
      try {
        loaded = LoadFile(files[i], stack.get(), chosen);
      } catch (const std::exception&) {
        stack = std::make_unique<TDataStack>();  // out of memory or the like: the file gives nothing
      }
      // The slot is filled under the lock and every waiter is woken, because the main loop may be
      // waiting for exactly this index.
      std::lock_guard lock(mutex);
      slots[i].Stack = std::move(stack);
      slots[i].Loaded = loaded;
      slots[i].Format = chosen;
      slots[i].Note = std::move(note);
      slots[i].Done = true;
      changed.notify_all();
    }
  };
  std::vector<std::thread> readers;
  for (size_t t = 0; t < threads; ++t) readers.emplace_back(read);
  bool ok = true;
  for (size_t i = 0; i < n; ++i) {
    std::unique_ptr<TDataStack> stack;
    int32_t loaded = 0, chosen = 0;
    std::string note;
    {
      std::unique_lock lock(mutex);
      // Waits for file i itself, so the output keeps list order even when later files finish
      // first.
      changed.wait(lock, [&] { return slots[i].Done; });
      stack = std::move(slots[i].Stack);
      loaded = slots[i].Loaded;
      chosen = slots[i].Format;
      note = std::move(slots[i].Note);
    }
    std::fputs(note.c_str(), stderr);
    if (loaded > 0) {
      // emit runs without the lock, so the readers keep loading ahead while this file is handled.
      emit(files[i], *stack);
    } else {
      ok = false;
      ReportEmptyFile(files[i], chosen);
    }
    // Freeing the stack before the file counts as emitted keeps the number of loaded stacks
    // bounded by the look-ahead.
    stack.reset();
    std::lock_guard lock(mutex);
    ++emitted;
    changed.notify_all();
  }
  for (std::thread& t : readers) t.join();
  return ok;
}

}  // namespace vesk::cli
