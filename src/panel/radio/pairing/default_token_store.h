// The device token's store in this program: the OS credential store, under the bundle
// identifier as service (with the CAD origin too when the build overrides it: see
// tokenStoreService). Open it once at start-up and keep it.
#pragma once

#include <memory>

#include "panel/platform/key_value_store.h"

namespace kestrel::panel {

// None when no credential store answers; the unit then keeps its token in memory only.
std::shared_ptr<KeyValueStore> defaultTokenStore();

}  // namespace kestrel::panel
