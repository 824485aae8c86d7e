/*
 * Turns the argument list into a SimOptions, or into the first error found, in one pass from left
 * to right. A repeated single-value option keeps its last value, while --unit and --secure add up.
 * Numbers and the demo callsign are checked by the helpers before they are stored.
 */
#include "sim_options.h"

#include <cctype>
#include <charconv>

#include "kestrel/build_config.h"

namespace kestrel::cadsim {

const char* const kSimUsage =
    "usage: kestrel-cad-sim [--port N] [--unit TOKEN=CALLSIGN]... [--secure CALLSIGN]...\n"
    "                       [--tot-seconds N] [--auto-approve] [--code-ttl SECONDS]\n"
    "                       [--latest-version V] [--demo-talker CALLSIGN[:SECONDS]]\n";

namespace {

// The whole text must be a number in range: "80x", an empty string and a value too large for int
// all give none.
std::optional<int> parseInt(const std::string& text, int min, int max) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// Letters, digits and hyphens, 1 to 12, shown upper-case: the rule for approved callsigns.
std::optional<std::string> callsign(std::string text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '-') return std::nullopt;
    c = static_cast<char>(std::toupper(u));
  }
  return text;
}

}  // namespace

ParsedOptions parseSimOptions(const std::vector<std::string>& args) {
  SimOptions options;
  // Set before the loop so that --latest-version can replace it.
  options.latestVersion = build::kVersion;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Advances `i`, so the loop does not read the value as an option. The next argument is taken
    // whatever it looks like: "--port --auto-approve" fails as a bad port.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (arg == "--auto-approve") {
      options.autoApprove = true;
      continue;
    }
    // Names are checked before a value is taken, so an unknown last argument is not reported as
    // lacking one. A new option with a value must be added both here and in the chain below.
    if (arg != "--port" && arg != "--unit" && arg != "--secure" && arg != "--tot-seconds" &&
        arg != "--code-ttl" && arg != "--latest-version" && arg != "--demo-talker") {
      return {std::nullopt, "unknown argument " + arg};
    }
    const auto text = value();
    if (!text) return {std::nullopt, arg + " needs a value"};
    if (arg == "--port") {
      const auto port = parseInt(*text, 0, 65535);
      if (!port) return {std::nullopt, "--port takes 0 to 65535"};
      options.port = *port;
    } else if (arg == "--tot-seconds") {
      const auto seconds = parseInt(*text, 1, 86400);
      if (!seconds) return {std::nullopt, "--tot-seconds takes 1 to 86400"};
      options.totSeconds = *seconds;
    } else if (arg == "--code-ttl") {
      const auto seconds = parseInt(*text, 1, 86400);
      if (!seconds) return {std::nullopt, "--code-ttl takes 1 to 86400"};
      options.codeTtlSeconds = *seconds;
    } else if (arg == "--unit") {
      // Splits at the first '=', so a token cannot contain one but a callsign can. "abc=UNIT-7"
      // maps abc to UNIT-7, with its case kept.
      const auto eq = text->find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == text->size()) {
        return {std::nullopt, "--unit takes TOKEN=CALLSIGN"};
      }
      options.units[text->substr(0, eq)] = text->substr(eq + 1);
    } else if (arg == "--secure") {
      if (text->empty()) return {std::nullopt, "--secure takes a callsign"};
      // Stored as typed, and the hub compares exactly, so the case must match the unit's callsign.
      options.secureCallsigns.insert(*text);
    } else if (arg == "--latest-version") {
      if (text->empty()) return {std::nullopt, "--latest-version takes a version"};
      options.latestVersion = *text;
    } else if (arg == "--demo-talker") {
      // "medic-1:30" gives MEDIC-1 every 30 seconds. Without a colon the period stays as it was;
      // with nothing after the colon the argument is refused.
      const auto colon = text->find(':');
      const auto name = callsign(text->substr(0, colon));
      const auto seconds = colon == std::string::npos
                               ? std::optional<int>(options.demoPeriodSeconds)
                               : parseInt(text->substr(colon + 1), 1, 86400);
      if (!name || !seconds) {
        return {std::nullopt,
                "--demo-talker takes CALLSIGN[:SECONDS] (letters, digits, hyphens; 1 to 86400 s)"};
      }
      options.demoCallsign = *name;
      options.demoPeriodSeconds = *seconds;
    }
  }
  return {options, ""};
}

}  // namespace kestrel::cadsim
