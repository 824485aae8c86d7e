// A substitute for the audio platform that records what is asked of it, in order, and lets
// a test play the audio thread: `feed` hands a quantum to the connected capture processor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panel/engine/audio_platform.h"

namespace kestrel::panel::testing {

// Plays an audio backend without any sound. The streams, graphs, nodes, sources and players it
// hands out keep a plain reference to it and write to its one log, so the platform must outlive
// them. For capture, a graph makes a node around the processor and a source, and connecting the
// source to the node sets connected_. From then on feed() passes quanta to that processor, until
// its node is disconnected. The public fields choose what is available and what is refused, and
// most are read at the moment of the call.
class FakeAudioPlatform : public engine::AudioPlatform {
 public:
  std::vector<std::string> log;
  std::vector<engine::DeviceInfo> inputs = {{"mic:1", "Desk microphone"}};
  bool processors = true;
  bool microphones = true;
  bool clipPlayers = true;
  bool trackless = false;        // the stream comes without an audio track
  std::string refuseMicrophone;  // non-empty: openMicrophone fails with it
  bool echoCancellation = true;
  engine::MicConstraints lastConstraints;
  // Clip players: how many can be made, and which plays are refused.
  size_t clipPlayerLimit = 100;
  // One queue shared by all players: {true, false} refuses the first play() of whichever player
  // comes first and accepts the next.
  std::vector<bool> refusePlays;  // consumed in order; empty: every play is accepted

  // The audio thread: one quantum to the connected processor, if any.
  void feed(std::span<const float> quantum) {
    // Runs the processor synchronously on the calling thread; without a connection the quantum is
    // dropped.
    if (connected_) connected_->process(quantum);
  }
  bool connected() const { return connected_ != nullptr; }

  bool hasOutput() override { return false; }
  Result<std::unique_ptr<engine::OutputGraph>> createOutputGraph() override {
    return fail("no audio output");
  }

  bool hasClipPlayers() override { return clipPlayers; }
  Result<std::unique_ptr<engine::ClipPlayer>> createClipPlayer(
      const engine::ClipAsset& clip) override {
    // Checked before a number is taken or a line logged, so a refused creation leaves no trace.
    if (clipsMade_ >= clipPlayerLimit) return fail("no more players");
    // The number runs across all clips, not per clip: making "a", "b" and "a" again gives a#0, b#1
    // and a#2.
    const std::string name = clip.name + "#" + std::to_string(clipsMade_++);
    log.push_back("create " + name);
    return std::unique_ptr<engine::ClipPlayer>(std::make_unique<Player>(*this, name));
  }

  // Changes only this answer; createCaptureGraph() does not consult it.
  bool canRunProcessor() override { return processors; }
  bool canOpenMicrophones() override { return microphones; }
  bool hasInput() override { return !inputs.empty(); }
  std::vector<engine::DeviceInfo> listInputs() override { return inputs; }

  Result<std::unique_ptr<engine::MicStream>> openMicrophone(
      const engine::MicConstraints& constraints) override {
    // Stored before the refusal, so a test can inspect the constraints of a failed attempt too,
    // although only a successful one logs "open".
    lastConstraints = constraints;
    if (!refuseMicrophone.empty()) return fail(refuseMicrophone);
    log.push_back("open " + constraints.deviceId.value_or("default"));
    return std::unique_ptr<engine::MicStream>(std::make_unique<Stream>(*this));
  }
  Result<std::unique_ptr<engine::CaptureGraph>> createCaptureGraph() override {
    log.push_back("graph");
    return std::unique_ptr<engine::CaptureGraph>(std::make_unique<Graph>(*this));
  }

 private:
  struct Stream : engine::MicStream {
    explicit Stream(FakeAudioPlatform& p) : p(p) {}
    // Read from the platform on each call, so changing `trackless` also affects streams already
    // open.
    bool hasAudioTrack() const override { return !p.trackless; }
    bool echoCancellation() const override { return p.echoCancellation; }
    void stopTracks() override { p.log.push_back("stream.stopTracks"); }
    FakeAudioPlatform& p;
  };
  struct Node : engine::ProcessorNode {
    Node(FakeAudioPlatform& p, std::shared_ptr<engine::CaptureProcessor> processor)
        : p(p), processor(std::move(processor)) {}
    void disconnect() override {
      p.log.push_back("node.disconnect");
      // Cleared only if this node's processor is still the connected one, so a late disconnect of
      // an old node does not cut off a newer node with another processor.
      if (p.connected_ == processor.get()) p.connected_ = nullptr;
    }
    FakeAudioPlatform& p;
    std::shared_ptr<engine::CaptureProcessor> processor;
  };
  struct Source : engine::StreamSource {
    explicit Source(FakeAudioPlatform& p) : p(p) {}
    Result<void> connect(engine::ProcessorNode& node) override {
      p.log.push_back("source.connect");
      // The cast requires a node made by this fake's Graph. A new connection replaces the earlier
      // one, so feed() reaches one processor at a time.
      p.connected_ = static_cast<Node&>(node).processor.get();
      return {};
    }
    // Only logged: quanta keep flowing until the node itself is disconnected.
    void disconnect() override { p.log.push_back("source.disconnect"); }
    FakeAudioPlatform& p;
  };
  struct Graph : engine::CaptureGraph {
    explicit Graph(FakeAudioPlatform& p) : p(p) {}
    Result<std::unique_ptr<engine::ProcessorNode>> createProcessorNode(
        std::shared_ptr<engine::CaptureProcessor> processor) override {
      p.log.push_back("node");
      return std::unique_ptr<engine::ProcessorNode>(std::make_unique<Node>(p, processor));
    }
    // The stream is ignored; what feed() delivers does not depend on which microphone was opened.
    Result<std::unique_ptr<engine::StreamSource>> createSource(engine::MicStream&) override {
      p.log.push_back("source");
      return std::unique_ptr<engine::StreamSource>(std::make_unique<Source>(p));
    }
    void close() override { p.log.push_back("graph.close"); }
    FakeAudioPlatform& p;
  };
  struct Player : engine::ClipPlayer {
    Player(FakeAudioPlatform& p, std::string name) : p(p), name(std::move(name)) {}
    Result<void> preload() override {
      p.log.push_back(name + " preload");
      return {};
    }
    Result<void> play() override {
      bool refuse = false;
      if (!p.refusePlays.empty()) {
        refuse = p.refusePlays.front();
        // Each play() uses up one entry, whether it was refused or accepted.
        p.refusePlays.erase(p.refusePlays.begin());
      }
      p.log.push_back(name + (refuse ? " play refused" : " play"));
      if (refuse) return fail("play() refused until a user gesture");
      return {};
    }
    void pause() override { p.log.push_back(name + " pause"); }
    void seekToStart() override { p.log.push_back(name + " seek 0"); }
    void setMuted(bool muted) override { p.log.push_back(name + (muted ? " mute" : " unmute")); }
    void setVolume(float v) override {
      // Logged as a rounded percentage, which keeps float digits out of the expected text: 0.25
      // becomes "volume 25".
      p.log.push_back(name + " volume " + std::to_string(int(std::lround(v * 100))));
    }
    FakeAudioPlatform& p;
    std::string name;
  };

  // Not owned: the node's shared_ptr keeps the processor alive, so a node has to be disconnected
  // before it is destroyed if feed() may still be called.
  engine::CaptureProcessor* connected_ = nullptr;
  size_t clipsMade_ = 0;
};

}  // namespace kestrel::panel::testing
