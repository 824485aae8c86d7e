#include "shell/main/app_commands.h"

namespace kestrel::shell {

bool is_web_address(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

void register_app_commands(CommandTable& table, AppCommandsOptions options) {
  table.add("quit_app", [quit = options.quit](const CommandArgs&) -> Result<Json> {
    // The page may never see this result: the process can end first.
    quit();
    return Json(nullptr);
  });

  table.add("open_external", [opener = options.opener](const CommandArgs& args) -> Result<Json> {
    auto url = args.text("url");
    if (!url) return fail(url.error());
    // Anything else (another scheme, a local path, a capitalised scheme, an address that
    // could read as an option) never reaches the opener.
    if (!is_web_address(url.value())) return fail("refusing to open a non-http(s) url");
    if (!opener) return fail("no URL opener on this system");
    if (auto started = opener->open(url.value()); !started) return fail(started.error());
    return Json(nullptr);
  });
}

}  // namespace kestrel::shell
