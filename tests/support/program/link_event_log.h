// RadioLinkEvents that write each event as one line into a log ("state:open",
// "tuned:460.500", "tx_begin:2A31:emergency", "audio:256:2", ...), so tests compare what a
// link reported with a list of lines.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "panel/radio/radio_link.h"

namespace kestrel::panel::testing {

// Builds callbacks that append one line per event to the caller's log, in the order the link calls
// them. They hold the log by reference, so it must outlive every copy of them, and they take no
// lock, so calls must not overlap each other or a read of the log.
inline RadioLinkEvents loggingLinkEvents(std::vector<std::string>& log) {
  return RadioLinkEvents{
      .onConnectionChange =
          [&log](ConnectionState s) { log.push_back("state:" + std::string(toString(s))); },
      .onTuned = [&log](const TunedChannel& c) { log.push_back("tuned:" + c.freq); },
      .onTuneRejected = [&log](const std::string& r) { log.push_back("tune_rejected:" + r); },
      .onTxGranted = [&log] { log.push_back("tx_granted"); },
      .onTxDenied = [&log](const std::string& r) { log.push_back("tx_denied:" + r); },
      .onTxBegin =
          [&log](const TxBeginInfo& i) {
            log.push_back("tx_begin:" + i.callsign + (i.emergency ? ":emergency" : ""));
          },
      .onTxEnd = [&log](const nlohmann::json& r) { log.push_back("tx_end:" + r.dump()); },
      .onEmergencyAck =
          [&log](bool cad, const nlohmann::json& scope) {
            // dump() gives compact JSON, so a string scope keeps its quotes: cad false with scope
            // "x" logs emergency_ack:local:"x".
            log.push_back(std::string("emergency_ack:") + (cad ? "cad:" : "local:") + scope.dump());
          },
      .onAudio =
          [&log](uint32_t seq, std::span<const uint8_t> opus) {
            // Logs the byte count, not the contents, so different packets of equal length and seq
            // look the same.
            log.push_back("audio:" + std::to_string(seq) + ":" + std::to_string(opus.size()));
          },
      .onAuthFailure = [&log] { log.push_back("auth_failure"); },
  };
}

}  // namespace kestrel::panel::testing
