// Recording substitutes for the radio controller's ports. Every port writes what it was asked
// into one shared log, so tests can check the order of effects across ports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panel/ui/controller/radio_ports.h"

namespace kestrel::panel::testing {

using Log = std::vector<std::string>;

// Lets a test play everything around the radio controller. Most calls become short texts in a Log
// that the test owns and that must outlive the fakes, while the callbacks passed in are kept in
// public fields for the test to call as the other side would. Some calls answer before they
// return, such as connecting the link or choosing a device; starting a pairing or a capture stays
// open until the test runs the stored completion. The token fake has no log and shows its effects
// in its fields alone.
struct FakeLink : LinkPort {
  FakeLink(Log& log, std::string url, RadioLinkEvents events)
      : log(log), url(std::move(url)), events(std::move(events)) {}
  // Like the real link, connecting reports the new state at once.
  void connect() override {
    log.push_back("link.connect");
    // Called from inside connect(), so the handler runs before the caller gets control back. Later
    // states come only when the test calls `events` itself.
    if (events.onConnectionChange) events.onConnectionChange(ConnectionState::connecting);
  }
  void close() override {
    // `events` stays in place after closing, so a test can still deliver a late event.
    closed = true;
    log.push_back("link.close");
  }
  void tune(const std::string& freq) override { log.push_back("tune " + freq); }
  void txStart(bool emergency) override {
    log.push_back(emergency ? "tx_start emergency" : "tx_start");
  }
  void txStop() override { log.push_back("tx_stop"); }
  void setEmergency(bool active) override {
    log.push_back(active ? "emergency on" : "emergency off");
  }
  // Accepts every frame and records just its number, not its bytes: frame 7 logs "audio 7".
  bool sendAudio(uint32_t seq, std::span<const uint8_t>) override {
    log.push_back("audio " + std::to_string(seq));
    return true;
  }

  Log& log;
  std::string url;
  RadioLinkEvents events;
  bool closed = false;
};

struct FakePairing : PairingPort {
  FakePairing(Log& log, PairingCodeHandler onCode) : log(log), onCode(std::move(onCode)) {}
  void start(Completion<std::string> d) override {
    log.push_back("pairing.start");
    // Kept, not called; a second start() replaces it.
    done = std::move(d);
  }
  void cancel() override {
    // `done` is neither called nor dropped, so a test can check what a result arriving after the
    // cancel does.
    cancelled = true;
    log.push_back("pairing.cancel");
  }

  Log& log;
  PairingCodeHandler onCode;
  Completion<std::string> done;
  bool cancelled = false;
};

struct FakeCapture : CapturePort {
  FakeCapture(Log& log, FrameSink sink) : log(log), onFrame(std::move(sink)) {}
  // Not logged, unlike stop(); the capture counts as started once the test calls `started`.
  void start(Completion<CaptureStatus> d) override { started = std::move(d); }
  void listInputs(Completion<std::vector<InputDevice>> d) override { d(inputs); }
  void useDevice(const std::string& id, Completion<CaptureStatus> d) override {
    log.push_back("useDevice " + id);
    // The id "broken" is the one that reports an unsupported device; the answer comes before
    // useDevice() returns.
    d(CaptureStatus{.supported = id != "broken"});
  }
  void setTransmitting(bool on) override {
    // Only changes are logged: on, on, off gives "gate open", "gate closed", and a first off logs
    // nothing because the gate starts closed.
    if (on != gate) log.push_back(on ? "gate open" : "gate closed");
    gate = on;
  }
  void stop() override { log.push_back("capture.stop"); }
  void setOnLiveChange(std::function<void(bool)> handler) override {
    liveChange = std::move(handler);
  }
  // Separate from liveChange: calling that handler does not alter isLive, so a test sets both when
  // it simulates a device going away.
  bool live() const override { return isLive; }

  Log& log;
  FrameSink onFrame;
  Completion<CaptureStatus> started;
  std::function<void(bool)> liveChange;  // the microphone's device going and coming back
  bool isLive = true;                    // false: started while its device is awaited
  std::vector<InputDevice> inputs{{"mic-a", "USB MIC"}, {"mic-b", "INPUT 2"}};
  bool gate = false;
};

struct FakePlayer : PlayerPort {
  explicit FakePlayer(Log& log) : log(log) {}
  void start() override { log.push_back("player.start"); }
  void stop() override { log.push_back("player.stop"); }
  void setVolume(double v) override { volume = v; }
  void beginTransmission() override { log.push_back("player.begin"); }
  void endTransmission() override { log.push_back("player.end"); }
  // Kept out of the log; numbers are stored in order of arrival, repeats included.
  void push(uint32_t seq, std::span<const uint8_t>) override { pushed.push_back(seq); }

  Log& log;
  // Starts at -1, so a test can tell that no volume has been set yet.
  double volume = -1;
  std::vector<uint32_t> pushed;
};

struct FakeCues : CuesPort {
  explicit FakeCues(Log& log) : log(log) {}
  void unlockCues() override { log.push_back("cues.unlock"); }
  void playTransmissionCue() override { log.push_back("cue transmission"); }
  void playPanicCue() override { log.push_back("cue panic"); }
  void playErrorBeep() override { log.push_back("beep"); }
  Log& log;
};

// Starts without a token, so load() gives nothing until the test sets one. `cleared` records that
// clear() was called, even when there was no token, and stays true if a new one is set.
struct FakeTokens : TokenPort {
  std::optional<std::string> load() override { return token; }
  void clear() override {
    token.reset();
    cleared = true;
  }
  std::optional<std::string> token;
  bool cleared = false;
};

}  // namespace kestrel::panel::testing
