// Ties an asynchronous subscription to the life of its owner: no listener outlives the
// owner, and none is released twice.
#pragma once

#include <functional>
#include <memory>

namespace kestrel::panel {

// Ends a subscription.
using Release = std::function<void()>;
// Starts a subscription; calls its argument later, once, with the subscription's Release.
using SubscriptionStart = std::function<void(std::function<void(Release)> arrived)>;

class MountedSubscription {
 public:
  MountedSubscription() = default;
  MountedSubscription(MountedSubscription&&) noexcept = default;
  MountedSubscription& operator=(MountedSubscription&& other) noexcept;
  ~MountedSubscription() { unmount(); }

  // The owner has gone: ends the subscription now, or the moment its Release arrives.
  void unmount();

 private:
  friend MountedSubscription subscribeWhileMounted(SubscriptionStart start);
  struct State {
    bool gone = false;
    Release release;
  };
  std::shared_ptr<State> state_;
};

// Calls `start` and keeps what it completes with until the returned owner goes.
MountedSubscription subscribeWhileMounted(SubscriptionStart start);

}  // namespace kestrel::panel
