// The channel the server confirmed with "tuned", as it travels on the wire and reaches the
// LCD unchanged, and the kHz-to-MHz text every frequency on the radio is shown with.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace kestrel::panel {

struct TunedChannel {
  std::string freq;  // the server's own text for the frequency; may be empty
  int64_t freq_khz = 0;
  std::string label;
  bool secure = false;
  bool authorized = false;

  bool operator==(const TunedChannel&) const = default;
};

// 460500 -> "460.500", 7 -> "0.007": whole MHz, a point, and the kHz remainder as three digits.
inline std::string formatFrequency(int64_t khz) {
  const bool negative = khz < 0;
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(khz + 1)) + 1 : static_cast<uint64_t>(khz);
  std::string rest = std::to_string(magnitude % 1000);
  rest.insert(0, 3 - rest.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / 1000) + "." + rest;
}

// Wire order: freq, freq_khz, label, secure, authorized.
template <class Json>
void to_json(Json& j, const TunedChannel& c) {
  j = Json{{"freq", c.freq},
           {"freq_khz", c.freq_khz},
           {"label", c.label},
           {"secure", c.secure},
           {"authorized", c.authorized}};
}

inline void from_json(const nlohmann::json& j, TunedChannel& c) {
  c.freq = j.value("freq", std::string());
  c.freq_khz = j.value("freq_khz", int64_t{0});
  c.label = j.value("label", std::string());
  c.secure = j.value("secure", false);
  c.authorized = j.value("authorized", false);
}

}  // namespace kestrel::panel
