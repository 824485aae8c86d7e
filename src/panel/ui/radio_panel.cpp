#include "panel/ui/radio_panel.h"

#include <chrono>

#include "panel/engine/backends/default_backend.h"
#include "panel/engine/backends/deferred_backend.h"
#include "panel/radio/pairing/default_token_store.h"
#include "panel/ui/faceplate/radio_view.h"

namespace kestrel::panel {
namespace {

// How long quitting waits for a device opening under way: one stuck in a sound server that
// does not answer is left to it, since the process is ending.
constexpr std::chrono::milliseconds kQuitPatience{1000};

}  // namespace

RadioPanel::RadioPanel(PanelRoot& root, QWidget& window)
    // Without sound devices the radio says so ("no audio output", "no microphone") rather
    // than pretending on silent ones.
    : backend_(std::make_unique<engine::DeferredBackend>(
          deviceWorker_, [] { return engine::openDefaultBackend({.virtualFallback = false}); })),
      audio_(std::make_unique<engine::AudioEngine>(
          engine::AudioEngineOptions{.backend = backend_.get(),
                                     .timers = &timers_,
                                     .clock = &clock_,
                                     .doorbells = &doorbells_,
                                     .worker = &deviceWorker_})),
      tokenStore_(defaultTokenStore()) {
  radio_ = std::make_unique<RadioAssembly>(RadioAssemblyOptions{
      .bridge = &root.shellBridge(),
      .audio = audio_.get(),
      .tokenStore = tokenStore_.get(),
  });
  RadioController& controller = radio_->controller();
  RadioView* view = root.view();
  view_ = view;
  view->setHandlers(RadioViewHandlers::of(controller));
  controller.onViewChange = [view](const RadioViewModel& model) { view->show(model); };
  view->show(controller.view());
  gestures_ =
      std::make_unique<FirstGestureFilter>(&window, [&controller] { controller.onUserGesture(); });
  controller.start();
}

// The gesture filter goes before the radio it reports to, the radio before the devices and
// the store it uses, the engine before the worker that opens its devices, and the worker
// before the backend its jobs use, unless a job is stuck in it: then the backend stays.
RadioPanel::~RadioPanel() {
  gestures_.reset();
  if (view_) view_->setHandlers({});
  radio_.reset();
  audio_.reset();
  if (!deviceWorker_.stop(kQuitPatience)) (void)backend_.release();
}

}  // namespace kestrel::panel
