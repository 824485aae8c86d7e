// The shell's command table decoding a page's arguments: the input is a command name, a zero
// byte, and the arguments as JSON (or, when they do not parse, the text as a JSON string).
// Every command of the app and of push-to-talk runs against substitutes; none may crash, and
// each answers with a result or an error text.
#include <cstdint>

#include "fuzz_input.h"
#include "shell/main/app_commands.h"
#include "shell/ptt/ptt_commands.h"

using namespace kestrel::shell;

namespace {

struct NoOpener : UrlOpener {
  kestrel::Result<void> open(const std::string&) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NoOpener opener;
  CommandTable table;
  PttState ptt;
  register_app_commands(table, {.quit = [] {}, .opener = &opener});
  register_ptt_commands(table, ptt);

  const auto input = kestrel::fuzz::halves(data, size);
  const std::string& name = input.first;
  const std::string& args = input.second;
  Json parsed = Json::parse(args, nullptr, false);
  if (parsed.is_discarded()) parsed = Json(args);
  const auto outcome = table.dispatch(name, parsed);
  if (outcome && !*outcome && outcome->error().empty()) __builtin_trap();  // a silent refusal
  return 0;
}
