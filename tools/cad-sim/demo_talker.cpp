#include "demo_talker.h"

#include <nlohmann/json.hpp>

#include "panel/radio/audio_frame.h"

namespace kestrel::cadsim {

DemoTalker::DemoTalker(DemoTalkerOptions options) : opts_(std::move(options)) {
  unit_ = opts_.hub->join(opts_.callsign, this);
  opts_.hub->handleText(unit_,
                        nlohmann::json{{"type", "tune"}, {"data", {{"freq", opts_.freq}}}}.dump());
  roundTimer_ =
      opts_.timers->setInterval(opts_.periodSeconds * 1000.0, [this] { tryForTheFloor(); });
}

DemoTalker::~DemoTalker() {
  opts_.timers->clear(roundTimer_);
  if (frameTimer_) opts_.timers->clear(*frameTimer_);
  opts_.hub->leave(unit_);  // ends a transmission in progress for its listeners
}

void DemoTalker::tryForTheFloor() {
  if (talking_ || opts_.voice.empty()) return;
  // The hub answers at once, through sendText: granted, or "busy" while a real unit talks.
  opts_.hub->handleText(unit_, R"({"type":"tx_start","data":{"emergency":false}})");
}

void DemoTalker::sendText(const std::string& text) {
  const auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return;
  const std::string type = message.value("type", "");
  if (type == "tx_granted" && !talking_) {
    // Frames go out from the timer, not from here: the hub is still in the middle of the grant
    // (it tells the listeners "tx_begin" after answering us).
    talking_ = true;
    seq_ = 0;
    firstFrameMs_ = opts_.clock->nowMs() + kFrameMs;
    frameTimer_ = opts_.timers->setInterval(kFrameMs, [this] { sendDueFrames(); });
  } else if (type == "tx_end") {
    stopSending();  // released, or cut off by the server (the time-out)
  }
  // A denial needs nothing: the hub has logged it, and the next round tries again.
}

// Paced on the clock rather than by counting ticks, so a late tick catches up instead of
// stretching the transmission.
void DemoTalker::sendDueFrames() {
  if (!talking_) return;
  const double now = opts_.clock->nowMs();
  constexpr double kToleranceMs = 2;  // a tick a hair early still carries its frame
  while (seq_ < opts_.voice.size() && firstFrameMs_ + seq_ * kFrameMs <= now + kToleranceMs) {
    const auto frame = panel::encodeAudioFrame(seq_, opts_.voice[seq_]);
    ++seq_;
    opts_.hub->handleBinary(unit_, frame);
  }
  if (seq_ == opts_.voice.size()) {
    // The hub ends the transmission with "released" and tells everyone, this unit included.
    opts_.hub->handleText(unit_, R"({"type":"tx_stop"})");
    stopSending();
  }
}

void DemoTalker::stopSending() {
  talking_ = false;
  if (frameTimer_) opts_.timers->clear(*frameTimer_);
  frameTimer_.reset();
}

}  // namespace kestrel::cadsim
