// The simulated voice network's channels: four labelled presets (one secure) and every other
// frequency of the band as an unlabelled open channel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace kestrel::cadsim {

inline constexpr int64_t kBandLowKhz = 136000;
inline constexpr int64_t kBandHighKhz = 941000;
inline constexpr int64_t kSecureKhz = 462125;

struct Channel {
  int64_t khz = 0;
  std::string label;  // empty for an unlabelled channel
  bool secure = false;
};

struct TuneRefusal {
  std::string reason;
};

// Six digits in kHz ("460500") or the server's own form ("460.500").
std::variant<Channel, TuneRefusal> channelFor(std::string_view freq);

// The server's name for a frequency: "460.500".
std::string serverFreq(int64_t khz);

}  // namespace kestrel::cadsim
