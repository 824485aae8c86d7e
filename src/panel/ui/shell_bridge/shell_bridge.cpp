/*
 * Turns the panel's requests into named shell commands and event subscriptions, and turns each
 * outcome into a plain value for the caller's completion. The methods work through `Shared`, which
 * asks for the channel on each use and produces a failure itself when there is none, so one branch
 * can cover both a missing shell and a failed command. Commands travel through `call`, events
 * through `subscribeToPayload`. A subscription hands back a `Release`, which the caller must keep
 * and run to end it.
 */
#include "panel/ui/shell_bridge/shell_bridge.h"

#include <string_view>

namespace kestrel::panel {

// What outlives the bridge in pending completions.
struct ShellBridge::Shared {
  ShellBridgeOptions options;

  shell::CommandChannel* shell() const { return options.shell ? options.shell() : nullptr; }

  // Without timers the task runs inside the caller's own call, so a completion can then arrive
  // before the method that took it has returned.
  void later(std::function<void()> task) const {
    if (options.timers) {
      options.timers->setTimeout(0, std::move(task));
    } else {
      task();
    }
  }

  // An unset opener counts as a refusal and gives false.
  bool openPageWindow(const std::string& url) const {
    return options.openPageWindow && options.openPageWindow(url);
  }

  // Invokes `command` when the shell is present and hands its outcome to `onResult`;
  // without the shell, `onResult` gets the no-shell failure later.
  void call(const std::string& command, Json args,
            std::function<void(Result<Json>)> onResult) const {
    shell::CommandChannel* channel = shell();
    if (!channel) {
      later([onResult = std::move(onResult)] { onResult(fail("no shell")); });
      return;
    }
    channel->invoke(command, args, std::move(onResult));
  }

  // Adapts a handler that takes no arguments: the lambda drops the payload and skips an empty
  // handler, since calling an empty std::function throws.
  void subscribe(const std::string& event, std::function<void()> handler,
                 std::function<void(Result<shell::Unlisten>)> onSubscribed) const {
    subscribeToPayload(
        event,
        [handler = std::move(handler)](const Json&) {
          if (handler) handler();
        },
        std::move(onSubscribed));
  }

  // An absent shell reaches `onSubscribed` as a failure, in the same form as a subscription the
  // channel refused; `handler` is then dropped without being called.
  void subscribeToPayload(const std::string& event, std::function<void(const Json&)> handler,
                          std::function<void(Result<shell::Unlisten>)> onSubscribed) const {
    shell::CommandChannel* channel = shell();
    if (!channel) {
      later([onSubscribed = std::move(onSubscribed)] { onSubscribed(fail("no shell")); });
      return;
    }
    channel->listen(event, std::move(handler), std::move(onSubscribed));
  }
};

namespace {

// Stands in for a real Release after a failed subscription, so the receiver can run what it gets
// without asking whether subscribing worked.
const Release kNothingToRelease = [] {};

// The desktop's opener gets only what "open_external" would pass: a web address.
bool isWebAddress(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

// Lets the wrappers accept an empty completion; the arguments are simply discarded then.
template <class F, class... Args>
void tell(const F& done, Args&&... args) {
  if (done) done(std::forward<Args>(args)...);
}

}  // namespace

ShellBridge::ShellBridge(ShellBridgeOptions options)
    : shared_(std::make_shared<Shared>(Shared{std::move(options)})) {}

bool ShellBridge::isShellPresent() const {
  return shared_->shell() != nullptr;
}

void ShellBridge::setHitRect(int x, int y, int width, int height, std::function<void()> done) {
  Json args = {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
  shared_->call("set_hit_rect", std::move(args),
                [done = std::move(done)](const Result<Json>&) { tell(done); });
}

void ShellBridge::openExternal(const std::string& url, std::function<void(bool)> done) {
  // The completions need the options for their fallbacks after this method has returned, so they
  // hold a reference of their own instead of `this`.
  auto shared = shared_;
  if (!isShellPresent()) {
    // The page window opens inside the deferred task, not during this call, and the desktop's
    // opener is not tried on this path.
    shared->later(
        [shared, url, done = std::move(done)] { tell(done, shared->openPageWindow(url)); });
    return;
  }
  shared->call("open_external", Json{{"url", url}},
               [shared, url, done = std::move(done)](const Result<Json>& opened) {
                 if (opened) return tell(done, true);
                 const auto& platform = shared->options.openWithPlatform;
                 if (isWebAddress(url) && platform && platform(url)) return tell(done, true);
                 tell(done, shared->openPageWindow(url));
               });
}

void ShellBridge::quitApp(std::function<void(bool)> done) {
  shared_->call("quit_app", Json::object(),
                [done = std::move(done)](const Result<Json>& quit) { tell(done, quit.ok()); });
}

void ShellBridge::getPttCatalog(std::function<void(std::vector<PttCatalogEntry>)> done) {
  shared_->call("get_ptt_catalog", Json::object(),
                [done = std::move(done)](const Result<Json>& result) {
                  std::vector<PttCatalogEntry> catalog;
                  // On failure the vector stays empty, so a failed command and a missing shell
                  // also end in the default catalog below.
                  if (result) catalog = catalogFromJson(result.value());
                  // An empty catalog counts as none.
                  tell(done, catalog.empty() ? DEFAULT_PTT_CATALOG : std::move(catalog));
                });
}

void ShellBridge::getPttBinding(std::function<void(std::optional<Binding>)> done) {
  shared_->call("get_ptt_binding", Json::object(),
                [done = std::move(done)](const Result<Json>& result) {
                  tell(done, result ? bindingFromJson(result.value()) : std::nullopt);
                });
}

void ShellBridge::getPttReach(std::function<void(bool x11Only)> done) {
  shared_->call("get_ptt_reach", Json::object(),
                [done = std::move(done)](const Result<Json>& result) {
                  // The value is read only after success. JSON of another type compares unequal to
                  // a string, so a null or numeric reply gives false instead of throwing.
                  tell(done, result && result.value() == "x11");
                });
}

namespace {

// The type is checked first because `get<std::string>()` throws on JSON that is not a string. The
// command's reply and the event's payload both pass through here: "hold" gives Hold, while 3 or
// "Hold" gives none.
std::optional<TalkMode> talkModeOf(const Json& name) {
  return name.is_string() ? talk_mode_from_name(name.get<std::string>()) : std::nullopt;
}

}  // namespace

void ShellBridge::getTalkMode(std::function<void(std::optional<TalkMode>)> done) {
  shared_->call("get_talk_mode", Json::object(),
                [done = std::move(done)](const Result<Json>& result) {
                  tell(done, result ? talkModeOf(result.value()) : std::nullopt);
                });
}

void ShellBridge::setPttBinding(const Binding& binding, std::function<void(bool)> done) {
  shared_->call("set_ptt_binding", Json{{"binding", bindingToJson(binding)}},
                [done = std::move(done)](const Result<Json>& stored) { tell(done, stored.ok()); });
}

void ShellBridge::setPttEnabled(bool enabled, std::function<void()> done) {
  shared_->call("set_ptt_enabled", Json{{"enabled", enabled}},
                [done = std::move(done)](const Result<Json>&) { tell(done); });
}

void ShellBridge::setPttCaptureMode(bool enabled, std::function<void()> done) {
  shared_->call("set_ptt_capture_mode", Json{{"enabled", enabled}},
                [done = std::move(done)](const Result<Json>&) { tell(done); });
}

void ShellBridge::listenPtt(std::function<void()> onPress, std::function<void()> onRelease,
                            std::function<void(Release)> done) {
  auto shared = shared_;
  shared->subscribe(
      "ptt://press", std::move(onPress),
      [shared, onRelease = std::move(onRelease),
       done = std::move(done)](Result<shell::Unlisten> press) mutable {
        if (!press) return tell(done, kNothingToRelease);
        // Moving `onRelease` and `done` onward is why the enclosing lambda is `mutable`. The
        // channel is asked for again here, so a shell that has gone since the first step shows up
        // as a failed second one.
        shared->subscribe(
            "ptt://release", std::move(onRelease),
            [endPress = press.value(), done = std::move(done)](Result<shell::Unlisten> release) {
              // Half a subscription would outlive its owner: end the press one too.
              if (!release) {
                endPress();
                return tell(done, kNothingToRelease);
              }
              tell(done, Release([endPress, endRelease = release.value()] {
                     endPress();
                     endRelease();
                   }));
            });
      });
}

void ShellBridge::listenPttReach(std::function<void(bool x11Only)> onReach,
                                 std::function<void(Release)> done) {
  shared_->subscribeToPayload(
      "ptt://reach",
      [onReach = std::move(onReach)](const Json& reach) {
        if (onReach) onReach(reach == "x11");
      },
      [done = std::move(done)](Result<shell::Unlisten> reach) {
        tell(done, reach ? Release(reach.value()) : kNothingToRelease);
      });
}

void ShellBridge::listenTalkMode(std::function<void(TalkMode)> onMode,
                                 std::function<void(Release)> done) {
  shared_->subscribeToPayload(
      "ptt://talk-mode",
      [onMode = std::move(onMode)](const Json& name) {
        // An unknown name or a payload that is not a string calls nothing, which leaves the
        // listener with the mode it already had.
        if (auto mode = talkModeOf(name); mode && onMode) onMode(*mode);
      },
      [done = std::move(done)](Result<shell::Unlisten> subscribed) {
        tell(done, subscribed ? Release(subscribed.value()) : kNothingToRelease);
      });
}

void ShellBridge::listenToggle(std::function<void()> onToggle, std::function<void(Release)> done) {
  shared_->subscribe("overlay://toggle", std::move(onToggle),
                     [done = std::move(done)](Result<shell::Unlisten> toggle) {
                       tell(done, toggle ? Release(toggle.value()) : kNothingToRelease);
                     });
}

}  // namespace kestrel::panel
