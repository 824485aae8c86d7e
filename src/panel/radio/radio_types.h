// Records shared by the radio link, the controller and the LCD (TunedChannel and
// formatFrequency live in tuned_channel.h).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "panel/radio/tuned_channel.h"

namespace kestrel::panel {

enum class ConnectionState { closed, connecting, open };

// "closed", "connecting" or "open".
std::string_view toString(ConnectionState state);

// The unit that began talking on the channel ("tx_begin").
struct TxBeginInfo {
  std::string callsign;
  bool emergency = false;

  bool operator==(const TxBeginInfo&) const = default;
};

// Lenient reader of the server's "tx_begin" data: a member that is absent or of another type
// keeps its default, so one odd field never costs the whole message.
TxBeginInfo txBeginInfoFromJson(const nlohmann::json& data);

}  // namespace kestrel::panel
