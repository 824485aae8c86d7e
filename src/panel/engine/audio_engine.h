// The audio engine: the panel's AudioPlatform on top of a device backend. One output device
// at 48000 Hz shared by every output graph (opened on first use), and one microphone at a
// time. UI thread only; the backend's audio threads see the mixer and the input path.
//
// Devices come and go. A stream that fails, an output whose clock stands still while it has
// work, or a microphone whose clock stands still while its audio is wanted, is dropped; the
// engine opens the default device again, or the chosen one when it returns, at once on the
// backend's device events and otherwise with a back-off. Given a device worker, where the
// backend announces devices (a sound server), it opens them and lists the microphones there,
// so a sound server that hangs never holds up the UI thread. While the output is
// missing the mixer keeps time on the monotonic clock, so what was scheduled passes as if
// played and nothing piles up. An output with nothing to play for a while is paused, and so
// is a microphone nobody listens to (where the backend can), so an idle radio wakes nobody.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/engine/audio_backend.h"
#include "panel/engine/audio_platform.h"
#include "panel/engine/backends/device_worker.h"
#include "panel/engine/output/output_mixer.h"
#include "panel/engine/spsc_ring.h"
#include "panel/platform/doorbell.h"
#include "panel/platform/timers.h"

namespace kestrel::panel::engine {

class InputPath;
class EngineMicStream;

struct AudioEngineOptions {
  // The devices; not owned, and must outlive the engine. None: no audio at all.
  AudioBackend* backend = nullptr;
  std::string outputDeviceId;  // empty: the default output
  // Back-off retries for a missing device; none: only the backend's events retry.
  Timers* timers = nullptr;
  // Stall detection, keeping time while there is no output, and telling the output clock
  // between blocks (read on the audio thread too: a steady clock, or a hand-stepped test's);
  // none: none of these.
  MonotonicClock* clock = nullptr;
  // How the backend's events and the output's falling quiet reach the UI thread; none: a
  // test calls checkDevices() and checkIdle() itself.
  Doorbells* doorbells = nullptr;
  // Where streams are opened and microphones listed, when it can take a while (the backend
  // announces devices, as a sound server does); it must outlive the engine. None: on the
  // calling thread.
  DeviceWorker* worker = nullptr;
};

// Back-off between attempts to open a missing device.
inline constexpr double kReopenFirstMs = 250;
inline constexpr double kReopenMaxMs = 4000;
// An output that has rendered nothing for this long while it had work has stalled.
inline constexpr double kStallMs = 500;
// A microphone that has delivered nothing for this long while its audio is wanted has
// stalled; it is looked at this often meanwhile.
inline constexpr double kInputStallMs = 1000;
inline constexpr double kInputWatchMs = 250;
// How often a microphone still warming up its voice processing is looked at again, to
// pause it once it is warm and nobody listens.
inline constexpr double kWarmCheckMs = 1000;
// An output that has played nothing for this long is paused.
inline constexpr int64_t kIdleFrames = kSampleRate / 2;

class AudioEngine : public AudioPlatform {
 public:
  explicit AudioEngine(AudioEngineOptions options = {});
  ~AudioEngine() override;
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  bool hasOutput() override;
  Result<std::unique_ptr<OutputGraph>> createOutputGraph() override;

  bool hasClipPlayers() override;
  Result<std::unique_ptr<ClipPlayer>> createClipPlayer(const ClipAsset& clip) override;

  bool canRunProcessor() override { return true; }
  bool canOpenMicrophones() override { return options_.backend != nullptr; }
  // Given a worker, where devices are announced: the microphones as the worker last listed
  // them, listed again on each of the backend's device events.
  bool hasInput() override;
  std::vector<DeviceInfo> listInputs() override;
  // Given a worker, where devices are announced, every microphone opens there, named or not:
  // the stream comes back at once and becomes live when its device opens, and one that does
  // not (absent, or the server does not answer) is tried again as a lost one is.
  Result<std::unique_ptr<MicStream>> openMicrophone(const MicConstraints& constraints) override;
  Result<std::unique_ptr<CaptureGraph>> createCaptureGraph() override;

  // Opens the output device now rather than at the first graph. Where devices come and go,
  // a missing output is waited for rather than refused.
  Result<void> openOutput();
  double currentTime() const { return core_->mixer.currentTime(); }
  // Frees what the audio thread has finished with.
  void collect() { core_->mixer.collect(); }

  // Drops streams that failed and opens what is missing. The backend's events lead here.
  void checkDevices();
  // Pauses an output that has had nothing to play for a while.
  void checkIdle();
  bool outputLive() const { return output_ != nullptr; }
  bool outputPaused() const { return paused_; }

  // Shared with every handle, so a handle that outlives the engine stays harmless.
  struct Core {
    SpscRing<float> reverse{kSampleRate / 2};
    OutputMixer mixer{&reverse};
  };
  struct Inbox;

 private:
  void updateEchoDelay();
  double nowMs() const;
  Result<void> tryOpenOutput();
  void adoptOutput(std::unique_ptr<DeviceStream> stream);
  bool listsOnWorker() const;
  void requestListing();
  void requestOutput();
  void requestInput();
  void collectOpened();
  void adoptInput(EngineMicStream& mic, std::unique_ptr<DeviceStream> stream);
  bool inputStalled();
  void watchInput();
  void checkWarm();
  void loseOutput();
  void onActivity();
  bool outputStalled();
  void keepTime();
  void takeOpened();
  void reopen();
  void keepRetrying();
  void scheduleRetry();

  AudioEngineOptions options_;
  std::shared_ptr<Core> core_;
  std::shared_ptr<OutputMixer> mixer_;  // aliases core_
  std::unique_ptr<DeviceStream> output_;
  bool outputLost_ = false;  // wanted, and waited for
  bool paused_ = false;
  double keptMs_ = 0;  // the monotonic time the clock was last kept to, while lost
  int64_t watchedFrames_ = -1;
  double watchedMs_ = 0;  // when the output clock last moved, or was (re)started
  std::vector<float> scratch_;
  // Clips decoded once, shared by every player of the same clip.
  std::map<std::string, std::shared_ptr<const std::vector<float>>> clips_;
  // The open microphone, cleared when its stream stops.
  std::shared_ptr<EngineMicStream*> mic_ = std::make_shared<EngineMicStream*>(nullptr);
  double micLatency_ = 0;
  std::optional<TimerId> retry_;
  double backoffMs_ = kReopenFirstMs;
  std::unique_ptr<Doorbell> deviceBell_;  // the backend's device events
  std::unique_ptr<Doorbell> idleBell_;
  std::unique_ptr<Doorbell> openedBell_;  // the worker's jobs done
  // What the device worker opened, waiting for the UI thread; shared with its jobs.
  std::shared_ptr<Inbox> inbox_;
  bool outputOpening_ = false;      // a job for the output is on the worker
  bool inputOpening_ = false;       // and one for the microphone
  bool listing_ = false;            // and one listing the microphones
  std::vector<DeviceInfo> inputs_;  // as last listed on the worker
  // The microphone's clock, watched while its audio is wanted.
  std::optional<TimerId> inputWatch_;
  uint64_t watchedInputFrames_ = 0;
  double watchedInputMs_ = 0;
  std::optional<TimerId> warmCheck_;
};

}  // namespace kestrel::panel::engine
