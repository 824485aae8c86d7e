// One radio unit as the program assembles it (RadioAssembly), on its own virtual audio devices
// (or the devices of a backend the test gives, a sound server's say, or of one chosen on the
// device worker as the program chooses), in-memory token store and shell bridge without a
// shell, against a CAD origin the test names. Records every screen the controller shows, with
// the time it appeared.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "panel/engine/audio_engine.h"
#include "panel/engine/backends/deferred_backend.h"
#include "panel/engine/backends/virtual_backend.h"
#include "panel/platform/qt/qt_doorbells.h"
#include "panel/platform/qt/qt_timers.h"
#include "panel/platform/system_clocks.h"
#include "panel/ui/radio_assembly.h"
#include "panel/ui/screen/render_screen.h"
#include "panel/ui/shell_bridge/shell_bridge.h"
#include "support/fakes/memory_key_value_store.h"
#include "support/program/qt_wait.h"

namespace kestrel::panel::testing {

class RadioUnit {
 public:
  struct Seen {
    double atMs = 0;  // steady clock
    ScreenState screen;
  };

  // Builds the unit; `start()` switches it on, as the program does when its window is up.
  // `shell`: the shell's command channel the unit talks to, if any.
  RadioUnit(const std::string& cadOrigin, engine::VirtualDeviceOptions devices = {.realtime = true},
            shell::CommandChannel* shell = nullptr)
      : RadioUnit(cadOrigin, std::make_unique<engine::VirtualBackend>(std::move(devices)), shell) {}
  RadioUnit(const std::string& cadOrigin, std::unique_ptr<engine::AudioBackend> backend,
            shell::CommandChannel* shell = nullptr)
      : RadioUnit(
            Build{}, cadOrigin, [&](engine::DeviceWorker&) { return std::move(backend); }, shell) {}
  // On the backend `choose` picks on the device worker, as the program does.
  RadioUnit(const std::string& cadOrigin, engine::DeferredBackend::Chooser choose,
            shell::CommandChannel* shell = nullptr)
      : RadioUnit(
            Build{}, cadOrigin,
            [&](engine::DeviceWorker& worker) {
              return std::make_unique<engine::DeferredBackend>(worker, std::move(choose));
            },
            shell) {}
  // The jobs still queued on the worker are dropped, and the one under way (a sound server's
  // deadline at most) is waited for, before the engine and the devices go.
  ~RadioUnit() {
    radio_.reset();  // before the devices and the store it uses
    worker_.stop(std::chrono::hours(1));
  }
  RadioUnit(const RadioUnit&) = delete;
  RadioUnit& operator=(const RadioUnit&) = delete;

 private:
  struct Build {};
  template <class MakeBackend>
  RadioUnit(Build, const std::string& cadOrigin, MakeBackend makeBackend,
            shell::CommandChannel* shell)
      : shell_(shell),
        backend_(makeBackend(worker_)),
        audio_({.backend = backend_.get(),
                .timers = &timers_,
                .clock = &clock_,
                .doorbells = &doorbells_,
                .worker = &worker_}) {
    radio_ = std::make_unique<RadioAssembly>(RadioAssemblyOptions{
        .bridge = &bridge_,
        .audio = &audio_,
        .tokenStore = &tokens_,
        .cadOrigin = cadOrigin,
        .updateHost = cadOrigin,
    });
    radio_->controller().onViewChange = [this](const RadioViewModel& view) {
      screens_.push_back({nowMs(), view.screen});
    };
  }

 public:
  void start() { controller().start(); }

  RadioController& controller() { return radio_->controller(); }
  RadioAssembly& assembly() { return *radio_; }
  // The virtual devices, for a unit built on them.
  engine::VirtualBackend& device() { return dynamic_cast<engine::VirtualBackend&>(*backend_); }
  engine::AudioEngine& audio() { return audio_; }
  MemoryKeyValueStore& tokens() { return tokens_; }

  static double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
  }

  const ScreenState& screen() const { return controller_view().screen; }
  std::string_view kind() const { return screenKind(screen()); }
  // Every screen shown so far, oldest first.
  const std::vector<Seen>& screens() const { return screens_; }
  // The kinds shown from position `from` of screens() on, without repeats in a row.
  std::vector<std::string> kindsSince(size_t from) const {
    std::vector<std::string> kinds;
    for (size_t i = from; i < screens_.size(); ++i) {
      std::string k(screenKind(screens_[i].screen));
      if (kinds.empty() || kinds.back() != k) kinds.push_back(std::move(k));
    }
    return kinds;
  }

  // Runs the loop until the screen is of `kind` and `also` holds for it.
  template <class Pred>
  bool waitFor(std::string_view kind, Pred also, int timeoutMs = 10000) {
    return kestrel::testing::waitFor([&] { return this->kind() == kind && also(screen()); },
                                     timeoutMs);
  }
  bool waitFor(std::string_view kind, int timeoutMs = 10000) {
    return waitFor(
        kind, [](const ScreenState&) { return true; }, timeoutMs);
  }

  // The output the device has played since the last call.
  std::vector<float> takeOutput() { return device().takeRecording(); }

 private:
  const RadioViewModel& controller_view() const { return radio_->controller().view(); }

  QCoreApplication& app_ = kestrel::testing::qtApp();  // before any Qt object below
  shell::CommandChannel* shell_ = nullptr;
  QtTimers timers_;
  QtDoorbells doorbells_;
  SteadyClock clock_;
  engine::ThreadDeviceWorker worker_;
  std::unique_ptr<engine::AudioBackend> backend_;
  engine::AudioEngine audio_;
  MemoryKeyValueStore tokens_;
  ShellBridge bridge_{{.shell = [this] { return shell_; }, .timers = &timers_}};
  std::vector<Seen> screens_;
  std::unique_ptr<RadioAssembly> radio_;
};

}  // namespace kestrel::panel::testing
