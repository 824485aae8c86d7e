#include "panel/radio/radio_types.h"

#include <cmath>

namespace kestrel::panel {
namespace {

template <class T>
T member(const nlohmann::json& data, const char* name, T fallback) {
  const auto it = data.find(name);
  if (it == data.end()) return fallback;
  if constexpr (std::is_same_v<T, std::string>) {
    return it->is_string() ? it->template get<std::string>() : fallback;
  } else if constexpr (std::is_same_v<T, bool>) {
    return it->is_boolean() ? it->template get<bool>() : fallback;
  } else {
    if (it->is_number_integer()) return it->template get<T>();
    if (it->is_number_float()) {
      const double value = it->template get<double>();
      if (std::isfinite(value) && std::abs(value) < 9.0e15) return static_cast<T>(value);
    }
    return fallback;
  }
}

}  // namespace

std::string_view toString(ConnectionState state) {
  switch (state) {
    case ConnectionState::closed:
      return "closed";
    case ConnectionState::connecting:
      return "connecting";
    case ConnectionState::open:
      return "open";
  }
  return "closed";
}

TunedChannel tunedChannelFromJson(const nlohmann::json& data) {
  if (!data.is_object()) return {};
  return TunedChannel{
      .freq = member<std::string>(data, "freq", ""),
      .freq_khz = member<int64_t>(data, "freq_khz", 0),
      .label = member<std::string>(data, "label", ""),
      .secure = member<bool>(data, "secure", false),
      .authorized = member<bool>(data, "authorized", false),
  };
}

TxBeginInfo txBeginInfoFromJson(const nlohmann::json& data) {
  if (!data.is_object()) return {};
  return TxBeginInfo{
      .callsign = member<std::string>(data, "callsign", ""),
      .emergency = member<bool>(data, "emergency", false),
  };
}

std::string formatFrequency(uint64_t khz) {
  std::string fraction = std::to_string(khz % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(khz / 1000) + "." + fraction;
}

}  // namespace kestrel::panel
