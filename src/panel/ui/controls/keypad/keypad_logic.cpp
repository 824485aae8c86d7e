/*
 * Turns key presses into calls on the owner's handlers, keeping no entry of its own, and runs the
 * two-press QUIT sequence. In QuitArming, armedAtMs_ and a timer cover the wait for the second
 * press, and busy_ covers the request that follows. Each change ends in changed(), where the owner
 * reads the state again.
 */
#include "panel/ui/controls/keypad/keypad_logic.h"

#include <algorithm>
#include <memory>

namespace kestrel::panel {

bool isValidEntry(const std::string& value) {
  // The size test comes first, so front() never sees an empty string.
  return value.size() == ENTRY_MAX_DIGITS && value.front() != '0' &&
         std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void pressKeypadKey(char key, const std::string& value, const KeypadEvents& events) {
  if (key == '*') {
    if (events.onChange) events.onChange("");
  } else if (key == '#') {
    if (isValidEntry(value)) {
      if (events.onSubmit) events.onSubmit(value);
    } else if (events.onInvalid) {
      events.onInvalid();
    }
  } else if (key >= '0' && key <= '9') {
    // A full entry waits for "#" or "*": further digits are not typed over it.
    if (value.size() >= ENTRY_MAX_DIGITS) return;
    if (events.onChange) events.onChange(value + key);
  }
}

QuitArming::QuitArming(Options options) : opts_(std::move(options)) {}

QuitArming::~QuitArming() {
  if (disarmTimer_) opts_.timers->clear(*disarmTimer_);
}

void QuitArming::press() {
  if (busy_) return;
  const double now = opts_.clock->nowMs();
  if (!armedAtMs_) {
    armedAtMs_ = now;
    disarmTimer_ = opts_.timers->setTimeout(QUIT_ARM_MS, [this] {
      // The timer has already fired; forgetting its id first keeps disarm() from clearing it.
      disarmTimer_.reset();
      disarm();
    });
    changed();
    return;
  }
  // The second half of a double click is not a confirmation.
  if (now - *armedAtMs_ < QUIT_GUARD_MS) return;
  busy_ = true;
  changed();
  if (!opts_.quitApp) return;
  opts_.quitApp([this, alive = std::weak_ptr<char>(alive_)](bool accepted) {
    if (alive.expired() || accepted) return;
    busy_ = false;
    disarm();
    // Needed when the arming ran out during the request: disarm() then returns early and reports
    // nothing about busy_.
    changed();
  });
}

void QuitArming::disarm() {
  if (disarmTimer_) opts_.timers->clear(*disarmTimer_);
  disarmTimer_.reset();
  if (!armedAtMs_) return;
  armedAtMs_.reset();
  changed();
}

void QuitArming::changed() {
  if (opts_.onChange) opts_.onChange();
}

}  // namespace kestrel::panel
