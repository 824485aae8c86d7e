// A unit inside the server that talks on one channel every so often with a recorded voice, so a
// new user hears reception at once. It asks for the floor like any unit: it never talks over
// a real one, and a real one asking while it talks is refused as "busy".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "demo_voice.h"
#include "panel/platform/timers.h"
#include "radio_hub.h"

namespace kestrel::cadsim {

struct DemoTalkerOptions {
  std::string callsign = "DEMO";
  std::string freq = "460500";    // PH1 COMM
  int periodSeconds = 20;         // a try for the floor this often
  std::vector<OpusPacket> voice;  // one packet per 20 ms frame
  RadioHub* hub = nullptr;
  panel::Timers* timers = nullptr;
  const panel::MonotonicClock* clock = nullptr;
};

class DemoTalker : public HubPeer {
 public:
  // Joins the hub and tunes at once; the first try comes one period later.
  explicit DemoTalker(DemoTalkerOptions options);
  ~DemoTalker() override;
  DemoTalker(const DemoTalker&) = delete;
  DemoTalker& operator=(const DemoTalker&) = delete;

  // What the hub says to this unit.
  void sendText(const std::string& text) override;
  void sendBinary(std::span<const uint8_t>) override {}  // it does not listen

 private:
  static constexpr double kFrameMs = 20;

  void tryForTheFloor();
  void sendDueFrames();
  void stopSending();

  DemoTalkerOptions opts_;
  RadioHub::UnitId unit_ = 0;
  panel::TimerId roundTimer_ = 0;
  std::optional<panel::TimerId> frameTimer_;
  bool talking_ = false;
  uint32_t seq_ = 0;
  double firstFrameMs_ = 0;
};

}  // namespace kestrel::cadsim
