#include "panel/ui/radio_panel.h"

#include "panel/engine/default_backend.h"
#include "panel/radio/default_token_store.h"
#include "panel/ui/lcd_screen.h"

namespace kestrel::panel {

RadioPanel::RadioPanel(PanelRoot& root, QWidget& window)
    // Without sound devices the radio says so ("no audio output", "no microphone") rather
    // than pretending on silent ones.
    : backend_(engine::openDefaultBackend({.virtualFallback = false})),
      audio_(std::make_unique<engine::AudioEngine>(
          engine::AudioEngineOptions{.backend = backend_.get()})),
      tokenStore_(defaultTokenStore()) {
  radio_ = std::make_unique<RadioAssembly>(RadioAssemblyOptions{
      .bridge = &root.shellBridge(),
      .audio = audio_.get(),
      .tokenStore = tokenStore_.get(),
  });
  RadioController& controller = radio_->controller();
  LcdScreen* lcd = root.lcd();
  controller.onViewChange = [lcd](const RadioViewModel& view) { lcd->setState(view.screen); };
  gestures_ =
      std::make_unique<FirstGestureFilter>(&window, [&controller] { controller.onUserGesture(); });
  controller.start();
}

// The gesture filter goes before the radio it reports to, and the radio before the devices
// and the store it uses.
RadioPanel::~RadioPanel() {
  gestures_.reset();
  radio_.reset();
}

}  // namespace kestrel::panel
