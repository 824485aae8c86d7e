// The JSON form of the channel record the "tuned" message carries, in wire order:
// freq, freq_khz, label, secure, authorized.
#pragma once

#include <nlohmann/json.hpp>

#include "panel/radio/radio_types.h"

namespace kestrel::panel {

template <class Json>
void to_json(Json& j, const TunedChannel& c) {
  j = Json{{"freq", c.freq},
           {"freq_khz", c.freq_khz},
           {"label", c.label},
           {"secure", c.secure},
           {"authorized", c.authorized}};
}

inline void from_json(const nlohmann::json& j, TunedChannel& c) {
  c = tunedChannelFromJson(j);
}

}  // namespace kestrel::panel
