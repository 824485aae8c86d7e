// When a pairing code's approval page opens in the user's browser: the page of each new code,
// no more than one a minute on the radio's own account (a server whose codes keep dying must
// not open a tab for each), and one page for each click on the screen.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "panel/platform/timers.h"

namespace kestrel::panel {

inline constexpr double APPROVAL_PAGE_INTERVAL_MS = 60000;

class ApprovalPages {
 public:
  // `timers` and `clock` must outlive this object.
  ApprovalPages(Timers* timers, MonotonicClock* clock,
                std::function<void(const std::string& url)> open);
  ~ApprovalPages();
  ApprovalPages(const ApprovalPages&) = delete;
  ApprovalPages& operator=(const ApprovalPages&) = delete;

  // The running pairing session shows a code whose page is at `url`. A new code's page opens
  // at once, or when a minute has passed since the last page if the code is still shown then.
  void codeShown(const std::string& url);
  // The running session was cancelled for a fresh one: the code on the screen can no longer
  // be approved. If the browser was left on its page, the fresh code's page opens as soon as
  // it comes, in place of the dead one.
  void sessionReplaced();
  // Pairing is over: nothing is shown and nothing is owed.
  void clear();
  // A click on the screen opens the shown code's page; while the shown code is dead, the page
  // of the code that replaces it. One page for each click, whenever it comes.
  void screenClicked();

 private:
  void open(const std::string& url);
  void cancelDeferred();

  Timers* timers_;
  MonotonicClock* clock_;
  std::function<void(const std::string&)> open_;
  std::optional<std::string> shown_;  // the page of the code on the screen
  bool shownLive_ = false;            // that code belongs to the running session
  std::optional<std::string> lastOpened_;
  std::optional<double> lastOpenedAtMs_;
  bool owed_ = false;  // the next code's page opens at once: a gesture asked for it
  std::optional<TimerId> deferred_;
};

}  // namespace kestrel::panel
