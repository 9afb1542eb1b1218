// Progress of long computations. The desktop program shows its progress dialog; the
// command line and the tests use the silent one or a recorder. Every report returns the
// continue flag: false once the user asked to stop (the caller decides whether it stops).
#pragma once

#include <string>

namespace vesk {

class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual void InitProgress(const std::string& title, const std::string& info,
                            const std::string& status, int maxValue) = 0;
  virtual bool ChangeProgress(int value) = 0;
  virtual bool ChangeStatus(const std::string& status) = 0;
  virtual bool ChangeProgressAndStatus(int value, const std::string& status) = 0;
  virtual bool ChangeInfo(const std::string& info) = 0;
  virtual void ExitProgress() = 0;
};

// Reports nothing and never asks to stop.
class TNullProgress : public IProgress {
 public:
  void InitProgress(const std::string&, const std::string&, const std::string&, int) override {}
  bool ChangeProgress(int) override { return true; }
  bool ChangeStatus(const std::string&) override { return true; }
  bool ChangeProgressAndStatus(int, const std::string&) override { return true; }
  bool ChangeInfo(const std::string&) override { return true; }
  void ExitProgress() override {}
};

// The progress sink in use; never null (the silent one when none is installed).
IProgress& Progress();
IProgress* SetProgress(IProgress* progress);

class TProgressScope {
 public:
  explicit TProgressScope(IProgress* progress) : previous_(SetProgress(progress)) {}
  ~TProgressScope() { SetProgress(previous_); }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;

 private:
  IProgress* previous_;
};

}  // namespace vesk
