// Helpers shared by the core tests: temporary folders and running the command line.
#pragma once

#include <string>
#include <vector>

#include "model/VESKDataTypes.h"

namespace vesk::test {

// A fresh folder under the temporary directory, removed with everything in it at the end.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Path of a file inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes raw bytes into a file of the folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path);

struct TRunResult {
  int ExitCode = -1;
  std::string Out, Err;
};
// Runs the `vesk` program with the arguments (each passed as it is, no shell).
TRunResult RunVesk(const std::vector<std::string>& args);

// A year's record holding a value and its count.
TDataValue Val(int64_t value, int32_t count = 1);
// The Value and Count columns of a set.
std::vector<int64_t> Values(const TDataSet* ds);
std::vector<int32_t> Counts(const TDataSet* ds);

std::string SharedData(const std::string& relative);  // file of the shared real-world data
std::string TestData(const std::string& relative);    // fixture in tests/data

}  // namespace vesk::test
