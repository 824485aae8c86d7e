// Where the device token is kept between runs: one key in a key-value store (the OS credential
// store in this program). A missing store or a failing one is ignored: the unit then works with
// the token in memory until it restarts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "panel/platform/key_value_store.h"

namespace kestrel::panel {

inline constexpr std::string_view DEVICE_TOKEN_KEY = "kestrel.radio.device_token";

// None when there is no store, no value, an empty value, or reading fails.
std::optional<std::string> loadDeviceToken(KeyValueStore* store);
void saveDeviceToken(const std::string& token, KeyValueStore* store);
void clearDeviceToken(KeyValueStore* store);

// The credential store's service the token is kept under: the bundle identifier, as the shipped
// build has always kept it, when the build talks to its default CAD origin; otherwise the
// bundle identifier and the origin. So a build pointed at another server (a local development
// server, say) never reads the real pairing's token, never sends it there, and never deletes
// it when that server refuses it.
std::string tokenStoreService(std::string_view bundleId, std::string_view cadOrigin,
                              std::string_view defaultCadOrigin);

}  // namespace kestrel::panel
