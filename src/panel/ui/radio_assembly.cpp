/*
 * Wraps the concrete player, capture and cues in the port interfaces the controller works with,
 * then builds the controller on top of them. The controller receives pointers to this object's
 * members and factories that capture this, so it reaches the timers, clocks, HTTP client and codec
 * for as long as it lives. That makes the member order in the class matter: the controller is
 * declared last and is destroyed first. Player and capture are made only when the controller calls
 * their factories, and both share one codec loader.
 */
#include "panel/ui/radio_assembly.h"

#include "panel/audio/mic_capture.h"
#include "panel/audio/sound_cues.h"
#include "panel/audio/voice_player.h"
#include "panel/platform/qt/qt_web_socket.h"
#include "panel/radio/endpoints.h"

namespace kestrel::panel {
namespace {

class VoicePlayerPort : public PlayerPort {
 public:
  explicit VoicePlayerPort(VoicePlayerOptions options) : player_(std::move(options)) {}
  void start() override {
    // The port's start() has no completion to pass the result to, so it is dropped here.
    player_.start([](Result<bool>) {});
  }
  void stop() override { player_.stop(); }
  void setVolume(double volume) override { player_.setVolume(volume); }
  void beginTransmission() override { player_.beginTransmission(); }
  void endTransmission() override { player_.endTransmission(); }
  void push(uint32_t seq, std::span<const uint8_t> opus) override {
    // The player takes a vector, so the bytes are copied out of the span and the caller's buffer
    // need not outlive this call.
    player_.push(seq, std::vector<uint8_t>(opus.begin(), opus.end()));
  }
  // Not part of PlayerPort, which is why RadioAssembly::jitterStats() has to cast to this class.
  JitterStats jitterStats() const { return player_.jitterStats(); }

 private:
  VoicePlayer player_;
};

class MicCapturePort : public CapturePort {
 public:
  explicit MicCapturePort(MicCaptureOptions options) : capture_(std::move(options)) {}
  void start(Completion<CaptureStatus> done) override {
    // No device is named here; useDevice() is the call that passes one.
    capture_.start(std::nullopt, std::move(done));
  }
  void listInputs(Completion<std::vector<InputDevice>> done) override {
    capture_.listInputs(std::move(done));
  }
  void useDevice(const std::string& deviceId, Completion<CaptureStatus> done) override {
    capture_.useDevice(deviceId, std::move(done));
  }
  void setTransmitting(bool on) override { capture_.setTransmitting(on); }
  void stop() override { capture_.stop(); }
  void setOnLiveChange(std::function<void(bool live)> handler) override {
    capture_.setOnLiveChange(std::move(handler));
  }
  bool live() const override { return capture_.live(); }

 private:
  MicCapture capture_;
};

class SoundCuesPort : public CuesPort {
 public:
  explicit SoundCuesPort(engine::AudioPlatform* audio) : cues_({.audio = audio}) {}
  void unlockCues() override { cues_.unlockCues(); }
  void playTransmissionCue() override { cues_.playTransmissionCue(); }
  void playPanicCue() override { cues_.playPanicCue(); }
  void playErrorBeep() override { cues_.playErrorBeep(); }

 private:
  SoundCues cues_;
};

}  // namespace

// Initialization follows the declaration order in the class, so opts_ and timers_ exist before
// codec_, tokens_ and cues_ use them. The options parameter is moved from at once; read opts_ from
// there on.
RadioAssembly::RadioAssembly(RadioAssemblyOptions options)
    : opts_(std::move(options)),
      codec_(CodecLoaderOptions{.timers = &timers_, .load = nullptr}),
      tokens_(opts_.tokenStore),
      cues_(std::make_unique<SoundCuesPort>(opts_.audio)) {
  // Copied by value into the socketUrl lambda below, which runs long after this constructor has
  // returned.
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
      .createCapture =
          [this](FrameSink sink) {
            return std::make_unique<MicCapturePort>(MicCaptureOptions{
                .onFrame = [sink](uint32_t seq, std::vector<uint8_t> packet) { sink(seq, packet); },
                .audio = opts_.audio,
                .codec = &codec_,
                .timers = &timers_,
                .doorbells = &doorbells_});
          },
      .createPlayer =
          [this] {
            auto player = std::make_unique<VoicePlayerPort>(VoicePlayerOptions{
                .audio = opts_.audio, .codec = &codec_, .timers = &timers_, .clock = &clock_});
            // Keeps the address before ownership passes to the controller, so jitterStats() can
            // read the player. A later call to this factory replaces it.
            player_ = player.get();
            return player;
          },
      .fetchProfile = profileFetch(&http_, cad + "/api/me"),
      .checkForUpdate =
          [this](UpdateCompletion done) {
            // Whether the shell is present is asked at each check, not once at construction. The
            // bridge is used without a null test, hence its being required.
            checkForUpdate(UpdateCheckOptions{.updateHost = opts_.updateHost,
                                              .shellPresent = opts_.bridge->isShellPresent(),
                                              .fetch = latestVersionFetch(&http_),
                                              .timers = &timers_},
                           std::move(done));
          },
      .installPendingUpdate = [] {},
      .socketUrl =
          [cad](const std::string& token) {
            // Encoding keeps the token a single query value: a token a&b is sent as a%26b, where a
            // bare & would start another parameter.
            return toSocketUrl(cad) + "/radio/ws?token=" + percentEncode(token);
          },
  });
}

// Members go in reverse order of declaration, so the controller, with the player it owns, is gone
// before the timers, HTTP client and codec it points to.
RadioAssembly::~RadioAssembly() = default;

// Empty until the createPlayer factory has run. The cast is valid because player_ is only ever set
// there, to a VoicePlayerPort.
std::optional<JitterStats> RadioAssembly::jitterStats() const {
  if (!player_) return std::nullopt;
  return static_cast<const VoicePlayerPort*>(player_)->jitterStats();
}

// An origin given in the options loses its trailing slashes, since paths such as /api/me are
// appended directly and would otherwise start with two.
std::string RadioAssembly::origin() const {
  return opts_.cadOrigin ? trimTrailingSlashes(*opts_.cadOrigin) : cadOrigin();
}

}  // namespace kestrel::panel
