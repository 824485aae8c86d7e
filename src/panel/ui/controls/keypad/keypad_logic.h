// The keypad's rules without the widgets: what a key press does to the frequency entry, and
// the QUIT button that quits only on a second, deliberate press.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "panel/platform/timers.h"

namespace kestrel::panel {

inline constexpr size_t ENTRY_MAX_DIGITS = 6;
inline constexpr double QUIT_ARM_MS = 3000;
inline constexpr double QUIT_GUARD_MS = 250;

// Six decimal digits, the first not "0": the only entry "#" submits.
bool isValidEntry(const std::string& value);

struct KeypadEvents {
  std::function<void(const std::string&)> onChange;
  std::function<void(const std::string&)> onSubmit;
  std::function<void()> onInvalid;
};

// Key '0' to '9', '*' (clear) or '#' (send), pressed while the entry reads `value`.
void pressKeypadKey(char key, const std::string& value, const KeypadEvents& events);

// The QUIT button: a first press arms it for QUIT_ARM_MS; a press while armed, once the
// guard against a double click has passed, asks the shell to quit.
class QuitArming {
 public:
  struct Options {
    Timers* timers = nullptr;               // required
    const MonotonicClock* clock = nullptr;  // required
    // Asks the shell to quit; completes with whether the shell accepted.
    std::function<void(std::function<void(bool accepted)>)> quitApp;
    // Called whenever armed() or busy() changes.
    std::function<void()> onChange;
  };

  explicit QuitArming(Options options);
  ~QuitArming();
  QuitArming(const QuitArming&) = delete;
  QuitArming& operator=(const QuitArming&) = delete;

  void press();
  bool armed() const { return armedAtMs_.has_value(); }
  // A quit request is on its way; presses are ignored until it fails.
  bool busy() const { return busy_; }

 private:
  void disarm();
  void changed();

  Options opts_;
  std::optional<double> armedAtMs_;
  std::optional<TimerId> disarmTimer_;
  bool busy_ = false;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace kestrel::panel
