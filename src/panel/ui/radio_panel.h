// The radio inside the overlay: opens the audio devices and the device token's store, builds
// the radio on them, shows its screen on the LCD and hands it the user's first gesture. The
// sound devices are chosen and opened on the "audio-open" thread, never on the UI thread.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "panel/engine/audio_backend.h"
#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/device_worker.h"
#include "panel/platform/qt/qt_doorbells.h"
#include "panel/platform/qt/qt_timers.h"
#include "panel/platform/system_clocks.h"
#include "panel/ui/faceplate/radio_view.h"
#include "panel/ui/first_gesture_filter.h"
#include "panel/ui/panel_root.h"
#include "panel/ui/radio_assembly.h"

namespace kestrel::panel {

class RadioPanel {
 public:
  // `window` is the top-level window that hosts `root`.
  RadioPanel(PanelRoot& root, QWidget& window);
  ~RadioPanel();

  RadioController& controller() { return radio_->controller(); }

 private:
  QtTimers timers_;
  QtDoorbells doorbells_;
  SteadyClock clock_;
  // Chooses and opens devices; stopped by hand after the engine, before the backend it uses.
  engine::ThreadDeviceWorker deviceWorker_;
  std::unique_ptr<engine::AudioBackend> backend_;
  std::unique_ptr<engine::AudioEngine> audio_;
  std::shared_ptr<KeyValueStore> tokenStore_;
  std::unique_ptr<RadioAssembly> radio_;
  QPointer<RadioView> view_;
  std::unique_ptr<FirstGestureFilter> gestures_;  // reaches the radio: goes first
};

}  // namespace kestrel::panel
