// The place the user chose for the overlay, kept apart from where the shell shows it for now:
// a display that shrinks or goes (a game switching the mode as it starts) makes the shell move
// the radio somewhere visible, and that move must neither be saved nor forgotten.
#pragma once

#include <mutex>
#include <optional>

#include "shell/core/shell_window.h"
#include "shell/window/position_rules.h"

namespace kestrel::shell {

class UserPlace {
 public:
  // The place read from the position file at start, or the last one the user moved to.
  void choose(SavedPlace place);
  // Reset position: the user's place is forgotten, and the next move (to bottom right) is
  // theirs.
  void forget();
  // The shell is about to move the window to `shown` because the user's place cannot show the
  // radio for now. Move reports at `shown` are the shell's, not the user's.
  void displaceTo(PhysicalPosition shown);
  // The window reports that it now sits at `at` (on the display named there): true when the
  // user put it there (it is then the user's place), false for the report of a move the shell
  // made while displacing it.
  bool moveIsUsers(const SavedPlace& at);

  std::optional<SavedPlace> chosen() const;
  // Whether the window shows somewhere else than the user's place for now.
  bool displaced() const;
  // What the position file should hold while the window is at `shown`.
  SavedPlace toSave(const SavedPlace& shown) const;

 private:
  // Whether `at` is the chosen place as the file has it, its display's name included. The
  // report of the move to a place restored at start may come before the window knows the
  // display it went to, and must not save the name of the one it came from.
  bool isChosen(const SavedPlace& at) const;

  mutable std::mutex mutex_;
  std::optional<SavedPlace> chosen_;
  std::optional<PhysicalPosition> shownInstead_;
};

}  // namespace kestrel::shell
