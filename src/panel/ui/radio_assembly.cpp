#include "panel/ui/radio_assembly.h"

#include "panel/audio/voice_player.h"
#include "panel/platform/qt_web_socket.h"
#include "panel/radio/endpoints.h"

namespace kestrel::panel {
namespace {

class VoicePlayerPort : public PlayerPort {
 public:
  explicit VoicePlayerPort(VoicePlayerOptions options) : player_(std::move(options)) {}
  void start() override {
    player_.start([](Result<bool>) {});
  }
  void stop() override { player_.stop(); }
  void setVolume(double volume) override { player_.setVolume(volume); }
  void beginTransmission() override { player_.beginTransmission(); }
  void endTransmission() override { player_.endTransmission(); }
  void push(uint32_t seq, std::span<const uint8_t> opus) override {
    player_.push(seq, std::vector<uint8_t>(opus.begin(), opus.end()));
  }

 private:
  VoicePlayer player_;
};

// Until the microphone path is joined in, the radio runs receive-only.
class NoCapture : public CapturePort {
 public:
  explicit NoCapture(Timers& timers) : timers_(timers) {}
  void start(Completion<CaptureStatus> done) override {
    timers_.setTimeout(0, [done] { done(CaptureStatus{.supported = false}); });
  }
  void listInputs(Completion<std::vector<InputDevice>> done) override {
    timers_.setTimeout(0, [done] { done(std::vector<InputDevice>{}); });
  }
  void useDevice(const std::string&, Completion<CaptureStatus> done) override { start(done); }
  void setTransmitting(bool) override {}
  void stop() override {}

 private:
  Timers& timers_;
};

class SilentCues : public CuesPort {
 public:
  void unlockCues() override {}
  void playTransmissionCue() override {}
  void playPanicCue() override {}
  void playErrorBeep() override {}
};

}  // namespace

RadioAssembly::RadioAssembly(RadioAssemblyOptions options)
    : opts_(std::move(options)),
      codec_(CodecLoaderOptions{.timers = &timers_, .load = nullptr}),
      tokens_(opts_.tokenStore),
      cues_(std::make_unique<SilentCues>()) {
  const std::string cad = origin();
  controller_ = std::make_unique<RadioController>(RadioControllerOptions{
      .timers = &timers_,
      .clock = &clock_,
      .bridge = opts_.bridge,
      .cues = cues_.get(),
      .tokens = &tokens_,
      .createLink = radioLinkFactory(qtWebSocketFactory(), &timers_),
      .createPairing = pairingSessionFactory(PairingOptions{
          .origin = cad,
          .fetchFn = &http_,
          .now = &wallClock_,
          .timers = &timers_,
          .storage = opts_.tokenStore,
      }),
      .createCapture = [this](FrameSink) { return std::make_unique<NoCapture>(timers_); },
      .createPlayer =
          [this] {
            return std::make_unique<VoicePlayerPort>(VoicePlayerOptions{
                .audio = opts_.audio, .codec = &codec_, .timers = &timers_, .clock = &clock_});
          },
      .fetchProfile = profileFetch(&http_, cad + "/api/me"),
      .checkForUpdate =
          [this](UpdateCompletion done) {
            checkForUpdate(
                UpdateCheckOptions{.updateHost = opts_.updateHost,
                                   .shellPresent = opts_.bridge->isShellPresent(),
                                   .fetch = latestVersionFetch(&http_),
                                   .timers = &timers_},
                std::move(done));
          },
      .installPendingUpdate = [] {},
      .socketUrl = [cad](const std::string& token) {
        return toSocketUrl(cad) + "/radio/ws?token=" + percentEncode(token);
      },
  });
}

RadioAssembly::~RadioAssembly() = default;

std::string RadioAssembly::origin() const {
  return opts_.cadOrigin ? trimTrailingSlashes(*opts_.cadOrigin) : cadOrigin();
}

}  // namespace kestrel::panel
