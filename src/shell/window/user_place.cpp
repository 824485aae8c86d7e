#include "shell/window/user_place.h"

namespace kestrel::shell {

void UserPlace::choose(PhysicalPosition place) {
  std::lock_guard lock(mutex_);
  chosen_ = place;
  shownInstead_.reset();
}

void UserPlace::forget() {
  std::lock_guard lock(mutex_);
  chosen_.reset();
  shownInstead_.reset();
}

void UserPlace::displaceTo(PhysicalPosition shown) {
  std::lock_guard lock(mutex_);
  shownInstead_ = shown;
}

bool UserPlace::moveIsUsers(PhysicalPosition at) {
  std::lock_guard lock(mutex_);
  // Reports come after the move, possibly late: one at the place the shell chose is the
  // shell's. Anywhere else the user has taken the radio (a drag), and that is their place now.
  if (shownInstead_ && *shownInstead_ == at) return false;
  // A late report of the user's own place (the move before the shell's): the file holds it
  // already, and the radio is still shown elsewhere.
  if (shownInstead_ && chosen_ == at) return false;
  shownInstead_.reset();
  chosen_ = at;
  return true;
}

std::optional<PhysicalPosition> UserPlace::chosen() const {
  std::lock_guard lock(mutex_);
  return chosen_;
}

bool UserPlace::displaced() const {
  std::lock_guard lock(mutex_);
  return shownInstead_.has_value();
}

PhysicalPosition UserPlace::toSave(PhysicalPosition shown) const {
  std::lock_guard lock(mutex_);
  return shownInstead_ && chosen_ ? *chosen_ : shown;
}

}  // namespace kestrel::shell
