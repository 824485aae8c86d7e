// A radio unit wired for push-to-talk as the program wires it: the shell's in-process channel
// with the PTT commands and service (over a tap the test chooses, or none) and the talk mode
// (kept in memory), and one unit on that channel against the development CAD server, which
// approves every pairing at once.
// The unit exists from the start, switched off until startUnit(). Going away stops the tap and
// joins the service's threads, after the unit has gone.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/in_process_channel.h"
#include "shell/ptt/ptt_commands.h"
#include "shell/ptt/ptt_service.h"
#include "shell/ptt/talk_mode.h"
#include "support/program/cad_sim_process.h"
#include "support/program/radio_unit.h"

namespace kestrel::testing {

class PttRadioRig {
 public:
  // `serverLog`: kept, the server's log lines are there for the test to read.
  explicit PttRadioRig(CadSimProcess::Log serverLog = CadSimProcess::Log::forwarded)
      : sim_({"--auto-approve"}, 0, serverLog) {}
  ~PttRadioRig() {
    unit_.reset();
    if (!started_) return;
    shell::stop_event_tap(ptt_);
    if (shell::PttQueue* queue = ptt_.queue.load()) queue->close();
    for (auto& thread : threads_) thread.join();
  }
  PttRadioRig(const PttRadioRig&) = delete;
  PttRadioRig& operator=(const PttRadioRig&) = delete;

  bool serverRunning() const { return sim_.running(); }

  // Registers the PTT commands and starts the service listening through `tap` (empty: a tap
  // that never reports input).
  void startPtt(std::shared_ptr<shell::TapSource> tap = {}) {
    shell::register_ptt_commands(channel_->commands(), ptt_);
    shell::register_talk_mode_commands(channel_->commands(), talkMode_);
    talkMode_.onChanged([channel = channel_](TalkMode mode) {
      (void)channel->emitEvent("ptt://talk-mode", talk_mode_name(mode));
    });
    shell::start_ptt_service(
        ptt_, {.spawner = {.start =
                               [this](const std::string&, std::function<void()> body) {
                                 threads_.emplace_back(std::move(body));
                                 return Result<void>{};
                               }},
               .events = channel_,
               .tap = std::move(tap),
               .wait = {}});
    started_ = true;
  }

  // Switches the unit on; true once it is paired, on the air and idle.
  bool startUnit() {
    unit_->start();
    return unit_->waitFor("idle", 15000);
  }

  CadSimProcess& server() { return sim_; }
  shell::PttState& ptt() { return ptt_; }
  shell::TalkModeSetting& talkMode() { return talkMode_; }
  panel::testing::RadioUnit& unit() { return *unit_; }

 private:
  CadSimProcess sim_;
  std::shared_ptr<shell::InProcessChannel> channel_ =
      std::make_shared<shell::InProcessChannel>([](std::function<void()> task) {
        return QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task),
                                         Qt::QueuedConnection);
      });
  shell::PttState ptt_;
  shell::TalkModeSetting talkMode_{std::nullopt};
  std::vector<std::thread> threads_;
  bool started_ = false;
  std::unique_ptr<panel::testing::RadioUnit> unit_ = std::make_unique<panel::testing::RadioUnit>(
      sim_.origin(), panel::engine::VirtualDeviceOptions{.realtime = true}, channel_.get());
};

}  // namespace kestrel::testing
