#include "shell/platform/restack_budget.h"

namespace kestrel::shell {

RestackBudget::Verdict RestackBudget::ask(int64_t nowMs) {
  if (!windowStart_ || nowMs - *windowStart_ >= kWindowMs) {
    // A window that went by without a refusal, or time enough for one, ends the fight.
    const bool quietSince =
        !windowStart_ || !refusedInWindow_ || nowMs - *windowStart_ >= 2 * kWindowMs;
    if (quietSince) fighting_ = false;
    windowStart_ = nowMs;
    used_ = 0;
    refusedInWindow_ = false;
  }
  if (used_ < kPerWindow) {
    ++used_;
    return {};
  }
  refusedInWindow_ = true;
  const bool begins = !fighting_;
  fighting_ = true;
  return {.waitMs = *windowStart_ + kWindowMs - nowMs, .fightBegins = begins};
}

}  // namespace kestrel::shell
