// Records and helpers shared by the radio link, the controller and the LCD.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kestrel::panel {

enum class ConnectionState { closed, connecting, open };

// "closed", "connecting" or "open".
std::string_view toString(ConnectionState state);

// The channel a "tuned" message confirms, passed unchanged to the controller and the LCD.
struct TunedChannel {
  std::string freq;      // as the server names it; may be empty
  int64_t freq_khz = 0;  // the frequency in kHz
  std::string label;
  bool secure = false;
  bool authorized = false;

  bool operator==(const TunedChannel&) const = default;
};

// The unit that began talking on the channel ("tx_begin").
struct TxBeginInfo {
  std::string callsign;
  bool emergency = false;

  bool operator==(const TxBeginInfo&) const = default;
};

// Lenient readers of the server's `data` objects: a member that is absent or of another type
// keeps its default, so one odd field never costs the whole message.
TunedChannel tunedChannelFromJson(const nlohmann::json& data);
TxBeginInfo txBeginInfoFromJson(const nlohmann::json& data);

// kHz to MHz text with three decimals: 460500 gives "460.500", 7 gives "0.007".
std::string formatFrequency(uint64_t khz);

}  // namespace kestrel::panel
