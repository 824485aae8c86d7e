// Doorbells that a test answers by hand, as the UI thread's loop would: rings may come from
// any thread; answer() runs the handler of every doorbell that rang since the last answer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "panel/platform/doorbell.h"

namespace kestrel::panel::testing {

class ManualDoorbells : public Doorbells {
 public:
  std::unique_ptr<Doorbell> create(std::function<void()> onRing) override {
    auto bell = std::make_unique<Bell>(*this, std::move(onRing));
    bells_.push_back(bell.get());
    return bell;
  }

  // Answers what rang; how many doorbells that was.
  size_t answer() {
    size_t answered = 0;
    for (size_t i = 0; i < bells_.size(); ++i) {
      if (bells_[i]->rung.exchange(false)) {
        ++answered;
        bells_[i]->onRing();
      }
    }
    return answered;
  }
  // Every ring so far, answered or not.
  size_t rings() const { return rings_.load(); }

 private:
  struct Bell : Doorbell {
    Bell(ManualDoorbells& owner, std::function<void()> handler)
        : owner(owner), onRing(std::move(handler)) {}
    ~Bell() override { std::erase(owner.bells_, this); }
    void ring() override {
      ++owner.rings_;
      rung = true;
    }
    ManualDoorbells& owner;
    std::function<void()> onRing;
    std::atomic<bool> rung{false};
  };

  std::vector<Bell*> bells_;
  std::atomic<size_t> rings_{0};
};

}  // namespace kestrel::panel::testing
