#include "shell/window/user_place.h"

namespace kestrel::shell {

void UserPlace::choose(SavedPlace place) {
  std::lock_guard lock(mutex_);
  chosen_ = std::move(place);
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

bool UserPlace::isChosen(const SavedPlace& at) const {
  return chosen_ && chosen_->position == at.position && !chosen_->output.empty();
}

bool UserPlace::moveIsUsers(const SavedPlace& at) {
  std::lock_guard lock(mutex_);
  // Reports come after the move, possibly late: one at the place the shell chose is the
  // shell's. Anywhere else the user has taken the radio (a drag), and that is their place now.
  if (shownInstead_ && *shownInstead_ == at.position) return false;
  // A late report of the user's own place (the move before the shell's): the file holds it
  // already, and the radio is still shown elsewhere.
  if (shownInstead_ && chosen_ && chosen_->position == at.position) return false;
  shownInstead_.reset();
  if (!isChosen(at)) chosen_ = at;
  return true;
}

std::optional<SavedPlace> UserPlace::chosen() const {
  std::lock_guard lock(mutex_);
  return chosen_;
}

bool UserPlace::displaced() const {
  std::lock_guard lock(mutex_);
  return shownInstead_.has_value();
}

SavedPlace UserPlace::toSave(const SavedPlace& shown) const {
  std::lock_guard lock(mutex_);
  if (shownInstead_ && chosen_) return *chosen_;
  return isChosen(shown) ? *chosen_ : shown;
}

}  // namespace kestrel::shell
