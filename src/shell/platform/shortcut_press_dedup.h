// One press of a global shortcut can reach the program by two routes: the passive key grab
// (which another client's active keyboard grab silences, as a full-screen game's does) and
// the raw key events that reach us through any grab. Both carry the X server's timestamp of
// the one physical press, so a press is known by it: the first route to report a timestamp
// delivers the press, the other route's report of the same timestamp is dropped.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrel::shell {

class ShortcutPressDedup {
 public:
  // Whether the press stamped `serverTime` is news; false when a route already reported it.
  bool firstSighting(uint64_t serverTime) {
    if (last_ == serverTime) return false;
    last_ = serverTime;
    return true;
  }

 private:
  // The routes report one press next to each other (raw and core events come in the
  // server's order on one connection), so the latest timestamp is all there is to compare.
  std::optional<uint64_t> last_;
};

}  // namespace kestrel::shell
