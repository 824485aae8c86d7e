/*
 * Gives each connection state its text and reads "tx_begin" data, taking every member through one
 * type-checked lookup.
 */
#include "panel/radio/radio_types.h"

#include <type_traits>

namespace kestrel::panel {
namespace {

// The type is tested before get, which would throw on a mismatch: {"callsign": 7, "emergency":
// true} gives an empty callsign and still emergency true.
template <class T>
T member(const nlohmann::json& data, const char* name, T fallback) {
  const auto it = data.find(name);
  if (it == data.end()) return fallback;
  if constexpr (std::is_same_v<T, std::string>) {
    return it->is_string() ? it->template get<std::string>() : fallback;
  } else {
    return it->is_boolean() ? it->template get<bool>() : fallback;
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
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "closed";
}

TxBeginInfo txBeginInfoFromJson(const nlohmann::json& data) {
  if (!data.is_object()) return {};
  return TxBeginInfo{
      .callsign = member<std::string>(data, "callsign", ""),
      .emergency = member<bool>(data, "emergency", false),
  };
}

}  // namespace kestrel::panel
