// Command-line settings of the development CAD server.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrel::cadsim {

struct SimOptions {
  int port = 0;                              // 0: any free port
  std::map<std::string, std::string> units;  // device token -> callsign, from --unit
  std::set<std::string> secureCallsigns;     // admitted to secure channels, from --secure
  int totSeconds = 60;                       // time-out timer of one transmission
  bool autoApprove = false;                  // every pairing code is claimed at once
  int codeTtlSeconds = 300;                  // lifetime of a pairing code
  std::string latestVersion;   // published at /version/latest; the app's own by default
  std::string demoCallsign;    // the demo talker's callsign; empty: no demo talker
  int demoPeriodSeconds = 20;  // how often the demo talker tries for the floor
};

// The options, or the reason the arguments are unusable.
struct ParsedOptions {
  std::optional<SimOptions> options;
  std::string error;
};

ParsedOptions parseSimOptions(const std::vector<std::string>& args);

extern const char* const kSimUsage;

}  // namespace kestrel::cadsim
