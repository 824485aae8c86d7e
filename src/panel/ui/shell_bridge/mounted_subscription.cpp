#include "panel/ui/shell_bridge/mounted_subscription.h"

namespace kestrel::panel {

MountedSubscription& MountedSubscription::operator=(MountedSubscription&& other) noexcept {
  if (this != &other) {
    unmount();
    state_ = std::move(other.state_);
  }
  return *this;
}

void MountedSubscription::unmount() {
  if (!state_) return;
  state_->gone = true;
  Release release = std::move(state_->release);
  state_->release = nullptr;
  state_.reset();
  if (release) release();
}

MountedSubscription subscribeWhileMounted(SubscriptionStart start) {
  MountedSubscription owner;
  owner.state_ = std::make_shared<MountedSubscription::State>();
  std::weak_ptr<MountedSubscription::State> weak = owner.state_;
  // Held weakly: when the owner has gone the state has gone with it, and a Release that
  // arrives then is used at once.
  start([weak](Release release) {
    auto state = weak.lock();
    if (!state || state->gone) {
      if (release) release();
      return;
    }
    state->release = std::move(release);
  });
  return owner;
}

}  // namespace kestrel::panel
