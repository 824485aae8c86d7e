// The shell's command table decoding a page's arguments: the input is a sequence of commands,
// each a name, a zero byte, and its arguments as JSON (text that does not parse is passed as a
// JSON string), the next command after another zero byte. The whole table the program
// registers (app, window, push-to-talk, toggle shortcut) runs against substitutes that keep
// their state across the sequence; no command may crash, and each answers with a result or an
// error text.
#include <cstdint>
#include <map>

#include "fuzz_input.h"
#include "shell/main/shell_commands.h"
#include "shell/window/toggle_shortcut.h"
#include "support/fakes/fake_shell_window.h"

using namespace kestrel::shell;

namespace {

struct NoOpener : UrlOpener {
  kestrel::Result<void> open(const std::string&) override { return {}; }
};

// Takes any combination once, as a desktop with nothing else holding shortcuts would.
struct Shortcuts : GlobalShortcutService {
  kestrel::Result<void> registerShortcut(const Shortcut& shortcut,
                                         ShortcutHandler handler) override {
    if (!held.emplace(shortcut.key + std::to_string(shortcut.modifiers), std::move(handler))
             .second) {
      return kestrel::fail("already registered");
    }
    return {};
  }
  kestrel::Result<void> unregisterShortcut(const Shortcut& shortcut) override {
    held.erase(shortcut.key + std::to_string(shortcut.modifiers));
    return {};
  }
  std::map<std::string, ShortcutHandler> held;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NoOpener opener;
  WindowRegistry windows;
  auto overlay = std::make_shared<testing::FakeShellWindow>("main");
  overlay->monitors = {{.workAreaPosition = {0, 0}, .workAreaSize = {1920, 1080}}};
  overlay->current = overlay->primary = overlay->monitors.front();
  windows.add(overlay);
  Shortcuts shortcuts;
  ToggleShortcut toggleShortcut;
  const AppHandle app{.windows = &windows,
                      .runOnMainThread =
                          [](std::function<void()> task) {
                            task();
                            return true;
                          },
                      .shortcuts = &shortcuts,
                      .toggleShortcut = &toggleShortcut};
  CommandTable table;
  PttState ptt;
  ClickThroughState clickThrough;
  register_shell_commands(table, app,
                          {.opener = &opener, .ptt = &ptt, .clickThrough = &clickThrough});

  const auto fields = kestrel::fuzz::zero_separated(data, size);
  for (size_t at = 0; at < fields.size(); at += 2) {
    const std::string& name = fields[at];
    const std::string args = at + 1 < fields.size() ? fields[at + 1] : std::string();
    Json parsed = Json::parse(args, nullptr, false);
    if (parsed.is_discarded()) parsed = Json(args);
    const auto outcome = table.dispatch(name, parsed);
    if (outcome && !*outcome && outcome->error().empty()) __builtin_trap();  // a silent refusal
  }
  return 0;
}
