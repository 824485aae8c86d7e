// The radio controller's ports on the real radio classes: the link, pairing, the device token
// store and the two HTTP reads the controller makes (the profile and the update check).
#pragma once

#include <memory>

#include "panel/platform/http_client.h"
#include "panel/platform/key_value_store.h"
#include "panel/platform/timers.h"
#include "panel/platform/web_socket.h"
#include "panel/radio/pairing/pairing_session.h"
#include "panel/ui/controller/radio_ports.h"
#include "panel/ui/controller/update_check.h"

namespace kestrel::panel {

LinkFactory radioLinkFactory(WebSocketFactory sockets, Timers* timers);

// Every session gets `base` with its own code handler.
PairingFactory pairingSessionFactory(PairingOptions base);

// The device token in `store` (none: nothing is kept between runs).
class StoredDeviceToken : public TokenPort {
 public:
  explicit StoredDeviceToken(KeyValueStore* store) : store_(store) {}
  std::optional<std::string> load() override;
  void clear() override;

 private:
  KeyValueStore* store_;
};

// GET `url` with the app's cookies and, for a paired unit, its token as a bearer credential:
// a native unit has no browser session, so the token is what identifies it.
ProfileFetch profileFetch(HttpClient* http, std::string url);

// GET without credentials and past every cache, for the update host.
LatestVersionFetch latestVersionFetch(HttpClient* http);

}  // namespace kestrel::panel
