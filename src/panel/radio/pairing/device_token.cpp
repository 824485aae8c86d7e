/*
 * Reads, writes and removes the device token through a store pointer that may be null, and names
 * the credential store's service so that tokens for different CAD origins stay apart.
 */
#include "panel/radio/pairing/device_token.h"

#include "panel/radio/endpoints.h"

namespace kestrel::panel {

std::optional<std::string> loadDeviceToken(KeyValueStore* store) {
  if (store == nullptr) return std::nullopt;
  auto value = store->getItem(std::string(DEVICE_TOKEN_KEY));
  if (!value || !value.value() || value.value()->empty()) return std::nullopt;
  return value.value();
}

void saveDeviceToken(const std::string& token, KeyValueStore* store) {
  if (store != nullptr) (void)store->setItem(std::string(DEVICE_TOKEN_KEY), token);
}

void clearDeviceToken(KeyValueStore* store) {
  if (store != nullptr) (void)store->removeItem(std::string(DEVICE_TOKEN_KEY));
}

std::string tokenStoreService(std::string_view bundleId, std::string_view cadOrigin,
                              std::string_view defaultCadOrigin) {
  const std::string origin = trimTrailingSlashes(cadOrigin);
  if (origin == trimTrailingSlashes(defaultCadOrigin)) return std::string(bundleId);
  return std::string(bundleId) + " for " + origin;
}

}  // namespace kestrel::panel
