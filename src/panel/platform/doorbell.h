// A way for any thread, an audio thread included, to wake the UI thread when there is work
// for it, so that nothing on the UI thread has to poll. ring() takes no lock, allocates
// nothing and never waits; rings that come before the UI thread gets round to them are
// answered once.
#pragma once

#include <functional>
#include <memory>

namespace kestrel::panel {

class Doorbell {
 public:
  virtual ~Doorbell() = default;
  virtual void ring() = 0;
};

class Doorbells {
 public:
  virtual ~Doorbells() = default;
  // A doorbell whose rings run `onRing` later on the UI thread (never inside ring()).
  virtual std::unique_ptr<Doorbell> create(std::function<void()> onRing) = 0;
};

}  // namespace kestrel::panel
