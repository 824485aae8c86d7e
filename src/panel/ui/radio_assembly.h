// The radio as the program runs it: the controller joined to the real link, pairing, HTTP,
// token store, player, capture and cues, on the Qt event loop. The shipped program builds it
// with its defaults; tests build several, each on its own audio devices and token store.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kestrel/build_config.h"
#include "panel/audio/codec_loader.h"
#include "panel/audio/jitter_buffer.h"
#include "panel/engine/audio_platform.h"
#include "panel/platform/key_value_store.h"
#include "panel/platform/qt/qt_doorbells.h"
#include "panel/platform/qt/qt_http_client.h"
#include "panel/platform/qt/qt_timers.h"
#include "panel/platform/system_clocks.h"
#include "panel/ui/controller/radio_adapters.h"
#include "panel/ui/controller/radio_controller.h"

namespace kestrel::panel {

struct RadioAssemblyOptions {
  ShellBridge* bridge = nullptr;           // required
  engine::AudioPlatform* audio = nullptr;  // none: silent and receive-only
  KeyValueStore* tokenStore = nullptr;     // none: the token lives in memory until restart
  // The CAD origin; none: the one the build configured. Only tests set it.
  std::optional<std::string> cadOrigin;
  std::string updateHost = build::kUpdateHost;
};

class RadioAssembly {
 public:
  explicit RadioAssembly(RadioAssemblyOptions options);
  ~RadioAssembly();

  RadioController& controller() { return *controller_; }
  // The receiving jitter buffer's figures (its target among them), once the controller has
  // made its player: for benchmarks and diagnostics.
  std::optional<JitterStats> jitterStats() const;

 private:
  std::string origin() const;

  RadioAssemblyOptions opts_;
  QtTimers timers_;
  QtDoorbells doorbells_;
  SteadyClock clock_;
  SystemWallClock wallClock_;
  QtHttpClient http_;
  CodecLoader codec_;
  StoredDeviceToken tokens_;
  std::unique_ptr<CuesPort> cues_;
  const PlayerPort* player_ = nullptr;  // owned by the controller, which goes first
  std::unique_ptr<RadioController> controller_;
};

}  // namespace kestrel::panel
