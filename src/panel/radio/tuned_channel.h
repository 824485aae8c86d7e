// The channel the server confirmed with "tuned", as it travels on the wire and reaches the
// LCD unchanged, and the kHz-to-MHz text every frequency on the radio is shown with.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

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
  std::string text = negative ? "-" : "";
  text.append(std::to_string(magnitude / 1000)).append(".").append(rest);
  return text;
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

// Lenient: a member that is missing, null or of another type keeps its default.
inline void from_json(const nlohmann::json& j, TunedChannel& c) {
  auto read = [&j](const char* key, auto& out) {
    using T = std::decay_t<decltype(out)>;
    const auto it = j.find(key);
    if (it == j.end()) return;
    if constexpr (std::is_same_v<T, std::string>) {
      if (it->is_string()) out = it->template get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
      if (it->is_boolean()) out = it->template get<bool>();
    } else if (it->is_number_integer()) {
      out = it->template get<T>();
    } else if (it->is_number_float()) {
      const double value = it->template get<double>();
      if (value >= -9e15 && value <= 9e15) out = static_cast<T>(value);  // NaN fails both
    }
  };
  read("freq", c.freq);
  read("freq_khz", c.freq_khz);
  read("label", c.label);
  read("secure", c.secure);
  read("authorized", c.authorized);
}

}  // namespace kestrel::panel
