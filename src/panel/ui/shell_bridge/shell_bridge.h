// The panel's side of the shell: one wrapper per command it uses and the two event
// subscriptions. No wrapper ever fails: a shell error, or no shell at all, becomes the
// wrapper's fallback value. Every completion runs later on the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/platform/timers.h"
#include "panel/ui/shell_bridge/mounted_subscription.h"
#include "panel/ui/shell_bridge/ptt_binding.h"
#include "seam/command_channel.h"
#include "seam/talk_mode.h"

namespace kestrel::panel {

struct ShellBridgeOptions {
  // The shell's channel, or null when the panel runs without the shell. Asked at every
  // call, never remembered.
  std::function<shell::CommandChannel*()> shell;
  // Completions that do not come from the shell run through a 0 ms timer (none: at once).
  Timers* timers = nullptr;
  // The desktop's own opener, the second way to open a web address inside the shell.
  std::function<bool(const std::string& url)> openWithPlatform;
  // A new browser window of the panel's own; the last way to open an address, with or
  // without the shell. A native panel has none: the default gives false.
  std::function<bool(const std::string& url)> openPageWindow;
};

class ShellBridge {
 public:
  explicit ShellBridge(ShellBridgeOptions options = {});

  bool isShellPresent() const;

  // "set_hit_rect"; failures ignored.
  void setHitRect(int x, int y, int width, int height, std::function<void()> done = {});
  // "open_external", then the desktop's opener, then a page window; true when one of them
  // took the address.
  void openExternal(const std::string& url, std::function<void(bool opened)> done = {});
  // "quit_app"; true when the shell accepted it.
  void quitApp(std::function<void(bool accepted)> done = {});
  // The shell's catalog, or DEFAULT_PTT_CATALOG when it has none or gives an empty one.
  void getPttCatalog(std::function<void(std::vector<PttCatalogEntry>)> done);
  // The shell's binding; none on failure or without the shell.
  void getPttBinding(std::function<void(std::optional<Binding>)> done);
  // "get_ptt_reach": true when the binding works only over X11 windows; false when it
  // works in every window, on failure and without the shell.
  void getPttReach(std::function<void(bool x11Only)> done);
  // "get_talk_mode": how the global key keys the radio; none on failure, for a name this
  // panel does not know, and without the shell (the caller keeps "toggle").
  void getTalkMode(std::function<void(std::optional<TalkMode>)> done);
  // "set_ptt_binding"; true when the shell stored it.
  void setPttBinding(const Binding& binding, std::function<void(bool stored)> done = {});
  // "set_ptt_enabled"; failures ignored.
  void setPttEnabled(bool enabled, std::function<void()> done = {});
  // "set_ptt_capture_mode"; failures ignored.
  void setPttCaptureMode(bool enabled, std::function<void()> done = {});

  // "ptt://press" and "ptt://release"; completes with one Release for both. Payloads are
  // not read. Without the shell, or when subscribing fails, the Release does nothing.
  void listenPtt(std::function<void()> onPress, std::function<void()> onRelease,
                 std::function<void(Release)> done);
  // "ptt://reach", sent when where the binding works changes; completes with its Release.
  void listenPttReach(std::function<void(bool x11Only)> onReach, std::function<void(Release)> done);
  // "ptt://talk-mode", sent when the user picks another talk mode; names this panel does not
  // know are ignored. Completes with its Release.
  void listenTalkMode(std::function<void(TalkMode)> onMode, std::function<void(Release)> done);
  // "overlay://toggle"; completes with its Release, as listenPtt.
  void listenToggle(std::function<void()> onToggle, std::function<void(Release)> done);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kestrel::panel
