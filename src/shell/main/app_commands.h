// The shell's own commands: "quit_app" and "open_external".
#pragma once

#include <functional>
#include <string_view>

#include "shell/core/command_table.h"
#include "shell/platform/url_opener.h"

namespace kestrel::shell {

struct AppCommandsOptions {
  // The quit sequence (save the position, stop the event tap, exit with 0).
  std::function<void()> quit = [] {};
  UrlOpener* opener = nullptr;
};

void register_app_commands(CommandTable& table, AppCommandsOptions options);

// The only addresses "open_external" hands on: exactly "https://" or "http://" first.
bool is_web_address(std::string_view url);

}  // namespace kestrel::shell
