// A window that may hold work not saved to disk. Exit asks one question naming all of it; when
// the user lets it go, the windows close without asking again.
#pragma once

#include <string>

namespace vesk::gui {

class IUnsavedWork {
 public:
  virtual ~IUnsavedWork() = default;
  // What is not saved, as the question names it ("Data stack 2: 3 changed data sets"); empty
  // when everything is saved.
  virtual std::string UnsavedWork() const = 0;
  // True: the user agreed to lose it, closing asks no more; false takes that back (the exit
  // stopped after all).
  virtual void SetDiscardConfirmed(bool confirmed) = 0;
};

}  // namespace vesk::gui
