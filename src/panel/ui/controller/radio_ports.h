// What the radio controller needs of the link, pairing, audio and profile services: narrow
// interfaces so the controller runs against substitutes in tests and against the real
// classes (through small adapters) in the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/completion.h"
#include "panel/audio/mic_capture.h"
#include "panel/radio/radio_link.h"

namespace kestrel::panel {

class LinkPort {
 public:
  virtual ~LinkPort() = default;
  virtual void connect() = 0;
  virtual void close() = 0;
  virtual void tune(const std::string& freq) = 0;
  virtual void txStart(bool emergency) = 0;
  virtual void txStop() = 0;
  virtual void setEmergency(bool active) = 0;
  virtual bool sendAudio(uint32_t seq, std::span<const uint8_t> opus) = 0;
};
using LinkFactory =
    std::function<std::unique_ptr<LinkPort>(const std::string& url, RadioLinkEvents events)>;

class PairingPort {
 public:
  virtual ~PairingPort() = default;
  // Completes with the new device token, already stored, or fails when cancelled.
  virtual void start(Completion<std::string> done) = 0;
  virtual void cancel() = 0;
};
using PairingCodeHandler = std::function<void(const std::string& code, const std::string& url)>;
using PairingFactory = std::function<std::unique_ptr<PairingPort>(PairingCodeHandler onCode)>;

class CapturePort {
 public:
  virtual ~CapturePort() = default;
  virtual void start(Completion<CaptureStatus> done) = 0;
  virtual void listInputs(Completion<std::vector<InputDevice>> done) = 0;
  virtual void useDevice(const std::string& deviceId, Completion<CaptureStatus> done) = 0;
  virtual void setTransmitting(bool on) = 0;
  virtual void stop() = 0;
  // Called when the open microphone's device goes away (false) and when it, or the default
  // one, is back (true).
  virtual void setOnLiveChange(std::function<void(bool live)> handler) { (void)handler; }
  // Whether the microphone opened by start() delivers audio now.
  virtual bool live() const { return true; }
};
using FrameSink = std::function<void(uint32_t seq, std::span<const uint8_t> packet)>;
using CaptureFactory = std::function<std::unique_ptr<CapturePort>(FrameSink onFrame)>;

class PlayerPort {
 public:
  virtual ~PlayerPort() = default;
  virtual void start() = 0;  // not waited for
  virtual void stop() = 0;
  virtual void setVolume(double volume) = 0;
  virtual void beginTransmission() = 0;
  virtual void endTransmission() = 0;
  virtual void push(uint32_t seq, std::span<const uint8_t> opus) = 0;
};
using PlayerFactory = std::function<std::unique_ptr<PlayerPort>()>;

class CuesPort {
 public:
  virtual ~CuesPort() = default;
  virtual void unlockCues() = 0;
  virtual void playTransmissionCue() = 0;
  virtual void playPanicCue() = 0;
  virtual void playErrorBeep() = 0;
};

// The device token's home: loadDeviceToken / clearDeviceToken.
class TokenPort {
 public:
  virtual ~TokenPort() = default;
  virtual std::optional<std::string> load() = 0;
  virtual void clear() = 0;
};

// The finished GET of the user profile: status and body text.
struct ProfileReply {
  int status = 0;
  std::string body;
};
// GET "/api/me" with the app's cookies and, when there is one, the device token as a bearer
// credential. Fails when no response came.
using ProfileFetch =
    std::function<void(const std::optional<std::string>& token, Completion<ProfileReply> done)>;

}  // namespace kestrel::panel
