// Doorbells on the Qt event loop of the thread that makes them: each is an eventfd watched by
// a socket notifier. Ringing writes to the eventfd, which takes no lock in user space and
// allocates nothing, so an audio thread may ring; the loop wakes only when one has rung.
#pragma once

#include "panel/platform/doorbell.h"

namespace kestrel::panel {

class QtDoorbells : public Doorbells {
 public:
  std::unique_ptr<Doorbell> create(std::function<void()> onRing) override;
};

}  // namespace kestrel::panel
