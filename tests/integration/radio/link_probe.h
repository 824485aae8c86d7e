// A RadioLink on the real Qt socket and timers that records everything it hears, for tests
// against the real development CAD server.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "panel/platform/qt/qt_timers.h"
#include "panel/platform/qt/qt_web_socket.h"
#include "panel/radio/radio_link.h"
#include "support/program/link_event_log.h"
#include "support/program/qt_wait.h"

namespace kestrel::testing {

class LinkProbe {
  QCoreApplication& app_ = qtApp();
  panel::QtTimers timers_;  // before the link: it must outlive it

 public:
  using Clock = std::chrono::steady_clock;

  explicit LinkProbe(const std::string& url, panel::RadioLinkOptions options = {},
                     panel::QtWebSocketLimits limits = {}) {
    options.socketFactory = panel::qtWebSocketFactory(limits);
    options.timers = &timers_;
    link = std::make_unique<panel::RadioLink>(url, events(), std::move(options));
  }

  bool waitForState(panel::ConnectionState state, int timeoutMs = 5000) {
    return waitFor([&] { return link->connectionState() == state; }, timeoutMs);
  }
  bool waitForEvent(const std::string& entry, int timeoutMs = 5000) {
    return waitFor([&] { return count(entry) > 0; }, timeoutMs);
  }
  size_t count(const std::string& entry) const {
    return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
  }

  struct StateChange {
    panel::ConnectionState state;
    Clock::time_point at;
  };

  std::unique_ptr<panel::RadioLink> link;
  std::vector<std::string> log;
  std::vector<StateChange> states;
  std::vector<panel::TunedChannel> tuned;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> audio;
  std::vector<size_t>
      audioAt;  // the log's length when each frame came: where it falls among the events

 private:
  // The shared log, plus the times of the state changes, the channels and the frames.
  panel::RadioLinkEvents events() {
    panel::RadioLinkEvents events = panel::testing::loggingLinkEvents(log);
    events.onConnectionChange = [this,
                                 logged = events.onConnectionChange](panel::ConnectionState s) {
      states.push_back({s, Clock::now()});
      logged(s);
    };
    events.onTuned = [this, logged = events.onTuned](const panel::TunedChannel& c) {
      tuned.push_back(c);
      logged(c);
    };
    events.onAudio = [this](uint32_t seq, std::span<const uint8_t> opus) {
      audio.emplace_back(seq, std::vector<uint8_t>(opus.begin(), opus.end()));
      audioAt.push_back(log.size());
    };
    return events;
  }
};

}  // namespace kestrel::testing
