// The place the user chose for the overlay, kept apart from where the shell shows it for now:
// a display that shrinks or goes (a game switching the mode as it starts) makes the shell move
// the radio somewhere visible, and that move must neither be saved nor forgotten.
#pragma once

#include <mutex>
#include <optional>

#include "shell/core/shell_window.h"

namespace kestrel::shell {

class UserPlace {
 public:
  // The place read from the position file at start, or the last one the user moved to.
  void choose(PhysicalPosition place);
  // Reset position: the user's place is forgotten, and the next move (to bottom right) is
  // theirs.
  void forget();
  // The shell is about to move the window to `shown` because the user's place is off every
  // display. Move reports at `shown` are the shell's, not the user's.
  void displaceTo(PhysicalPosition shown);
  // The window reports that it now sits at `at`: true when the user put it there (it is then
  // the user's place), false for the report of a move the shell made while displacing it.
  bool moveIsUsers(PhysicalPosition at);

  std::optional<PhysicalPosition> chosen() const;
  // Whether the window shows somewhere else than the user's place for now.
  bool displaced() const;
  // What the position file should hold while the window is at `shown`.
  PhysicalPosition toSave(PhysicalPosition shown) const;

 private:
  mutable std::mutex mutex_;
  std::optional<PhysicalPosition> chosen_;
  std::optional<PhysicalPosition> shownInstead_;
};

}  // namespace kestrel::shell
