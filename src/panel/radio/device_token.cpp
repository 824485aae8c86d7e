/*
 * Keeps the device token under one key of a key-value store; a missing store, a failed read and an
 * empty value all load as no token, and failed writes are ignored.
 */
#include "panel/radio/device_token.h"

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

}  // namespace kestrel::panel
