/*
 * Opens the OS credential store for the device token, under a service name that depends on the CAD
 * origin configured for this build.
 */
#include "panel/radio/pairing/default_token_store.h"

#include "kestrel/build_config.h"
#include "panel/platform/qt/qt_keychain_store.h"
#include "panel/radio/endpoints.h"
#include "panel/radio/pairing/device_token.h"

namespace kestrel::panel {

std::shared_ptr<KeyValueStore> defaultTokenStore() {
  return QtKeychainStore::open(
      tokenStoreService(build::kBundleId, configuredCadOrigin(), DEFAULT_CAD_ORIGIN),
      {std::string(DEVICE_TOKEN_KEY)});
}

}  // namespace kestrel::panel
