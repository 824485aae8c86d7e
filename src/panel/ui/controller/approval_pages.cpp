#include "panel/ui/controller/approval_pages.h"

namespace kestrel::panel {

ApprovalPages::ApprovalPages(Timers* timers, MonotonicClock* clock,
                             std::function<void(const std::string& url)> open)
    : timers_(timers), clock_(clock), open_(std::move(open)) {}

ApprovalPages::~ApprovalPages() {
  cancelDeferred();
}

void ApprovalPages::codeShown(const std::string& url) {
  cancelDeferred();
  shown_ = url;
  shownLive_ = true;
  if (owed_) {
    owed_ = false;
    open(url);
    return;
  }
  if (url == lastOpened_) return;
  const double waitMs =
      lastOpenedAtMs_ ? *lastOpenedAtMs_ + APPROVAL_PAGE_INTERVAL_MS - clock_->nowMs() : 0;
  if (waitMs <= 0) {
    open(url);
    return;
  }
  // Whatever code is shown when the minute is up gets the page: with codes that die at once,
  // one page a minute, each for a code that is still alive.
  deferred_ = timers_->setTimeout(waitMs, [this] {
    deferred_.reset();
    if (shownLive_ && shown_ && shown_ != lastOpened_) open(*shown_);
  });
}

void ApprovalPages::sessionReplaced() {
  cancelDeferred();
  if (shownLive_ && shown_ && shown_ == lastOpened_) owed_ = true;
  shownLive_ = false;
}

void ApprovalPages::clear() {
  cancelDeferred();
  shown_.reset();
  shownLive_ = false;
  owed_ = false;
}

void ApprovalPages::screenClicked() {
  if (!shown_) return;  // no code yet, or paired
  if (!shownLive_) {
    owed_ = true;  // the click's one page is the next code's, not the dead one's
    return;
  }
  cancelDeferred();
  open(*shown_);
}

void ApprovalPages::open(const std::string& url) {
  lastOpened_ = url;
  lastOpenedAtMs_ = clock_->nowMs();
  open_(url);
}

void ApprovalPages::cancelDeferred() {
  if (!deferred_) return;
  timers_->clear(*deferred_);
  deferred_.reset();
}

}  // namespace kestrel::panel
