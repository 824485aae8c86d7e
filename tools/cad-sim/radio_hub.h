// The simulated voice network behind the radio socket: units on channels, one talker per
// channel, relayed audio, time-outs and emergencies. Knows nothing of sockets or HTTP.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "panel/platform/timers.h"

namespace kestrel::cadsim {

// One connected unit's socket, as the hub sees it.
class HubPeer {
 public:
  virtual ~HubPeer() = default;
  virtual void sendText(const std::string& text) = 0;
  virtual void sendBinary(std::span<const uint8_t> bytes) = 0;
};

struct HubOptions {
  std::set<std::string> secureCallsigns;
  int totSeconds = 60;
  panel::Timers* timers = nullptr;
  std::function<void(const std::string&)> log;
};

class RadioHub {
 public:
  using UnitId = uint64_t;

  explicit RadioHub(HubOptions options);
  ~RadioHub();

  // The peer must stay valid until leave().
  UnitId join(const std::string& callsign, HubPeer* peer);
  void leave(UnitId id);
  void handleText(UnitId id, const std::string& text);
  void handleBinary(UnitId id, std::span<const uint8_t> bytes);

  // Units and channels as JSON, for tests and curious developers; carries no token.
  nlohmann::ordered_json state() const;

 private:
  struct Unit {
    std::string callsign;
    HubPeer* peer = nullptr;
    std::optional<int64_t> khz;
    bool emergency = false;
  };
  struct Floor {
    UnitId talker = 0;
    std::optional<panel::TimerId> timeout;
    uint64_t framesRelayed = 0;
  };

  void tune(UnitId id, const nlohmann::json& data);
  void txStart(UnitId id, const nlohmann::json& data);
  void txStop(UnitId id);
  void emergency(UnitId id, const nlohmann::json& data);
  void endTransmission(int64_t khz, const std::string& reason);
  bool isTalker(UnitId id) const;
  void send(UnitId id, const nlohmann::ordered_json& message);
  void log(const std::string& line) const;

  HubOptions opts_;
  std::map<UnitId, Unit> units_;
  std::map<int64_t, Floor> floors_;  // channel (kHz) -> its current transmission
  UnitId nextId_ = 1;
};

}  // namespace kestrel::cadsim
