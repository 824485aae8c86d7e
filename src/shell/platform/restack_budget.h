// How often the stack guard may put the overlay back on top. A window that raises itself
// each time the overlay goes above it (a game, a window manager) would start a fight at full
// speed, so restacks are counted in windows of one second; one asked for past the allowance
// is not dropped but waits for the window's end, so the overlay still ends on top. A fight
// is reported once, when it begins, until a window passes without one.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrel::shell {

class RestackBudget {
 public:
  static constexpr int kPerWindow = 20;
  static constexpr int64_t kWindowMs = 1000;

  struct Verdict {
    // 0: restack now. Otherwise ask again after this many milliseconds.
    int64_t waitMs = 0;
    // This refusal begins a fight: the one to tell the user about.
    bool fightBegins = false;
  };

  // A restack is wanted at `nowMs` (a monotonic clock); a restack allowed now is counted.
  Verdict ask(int64_t nowMs);

 private:
  std::optional<int64_t> windowStart_;
  int used_ = 0;
  bool refusedInWindow_ = false;
  bool fighting_ = false;
};

}  // namespace kestrel::shell
