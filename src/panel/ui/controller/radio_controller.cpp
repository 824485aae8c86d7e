#include "panel/ui/controller/radio_controller.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

namespace kestrel::panel {

// Every value the screen is derived from. A change to any of them re-runs the activities
// that depend on it and re-derives the view.
struct RadioController::State {
  std::optional<std::string> deviceToken;
  ConnectionState linkState = ConnectionState::closed;
  std::optional<std::string> pairingCode;
  bool userGestured = false;
  std::optional<TunedChannel> tuned;
  std::string callsign = "UNIT";
  std::string entry;
  std::optional<std::string> entryError;
  std::optional<std::string> deniedReason;
  std::optional<std::string> blockedReason;
  std::optional<UpdateNotice> updateNotice;
  bool pttActive = false;
  bool transmitting = false;
  // Counts the grants: each starts the time on the air afresh, even one handled in the same
  // turn as the "tx_end" before it, when `transmitting` is back to true before anything ran.
  uint64_t grants = 0;
  double elapsedSeconds = 0;
  std::optional<TxBeginInfo> rxSpeaker;
  bool emergencyActive = false;
  bool cadNotified = false;
  bool micLive = false;
  double volume = DEFAULT_VOLUME;
  int presetIndex = 0;
  bool menuOpen = false;
  std::string menuSelected = "volume";
  std::vector<InputDevice> inputs;
  int inputIndex = 0;
  int bindingIndex = 0;
  // The binding is heard only while an X11 window has the focus (a Wayland desktop that
  // keeps no shortcut for it): the LCD says so beside its name.
  bool pttX11Only = false;
  std::vector<PttCatalogEntry> catalog = DEFAULT_PTT_CATALOG;
  bool hidden = false;
  // How the global key keys the radio; the on-screen key is always a toggle.
  TalkMode talkMode = TalkMode::Toggle;
};

// The values each dependent activity last ran with; none means it has not run yet.
struct RadioController::Applied {
  struct PairingKey {
    std::optional<std::string> token;
    bool gestured = false;
    bool operator==(const PairingKey&) const = default;
  };
  struct TuneKey {
    ConnectionState linkState;
    std::optional<TunedChannel> tuned;
    std::string entry;
    bool operator==(const TuneKey&) const = default;
  };
  std::optional<PairingKey> pairing;
  std::optional<std::optional<std::string>> link;
  std::optional<double> volume;
  std::optional<TuneKey> autoTune;
  std::optional<ConnectionState> linkDrop;
  std::optional<bool> hidden;
  std::optional<std::pair<bool, uint64_t>> transmitting;  // and the grant it counts from
  std::optional<std::optional<std::string>> denied;
  std::optional<std::optional<std::string>> blocked;
  std::optional<std::optional<UpdateNotice>> update;
};

namespace {

// Runs `effect` when `current` differs from what it last ran with.
template <class T, class F>
void whenChanged(std::optional<T>& applied, const T& current, F effect) {
  if (applied && *applied == current) return;
  applied = current;
  effect();
}

int wrap(int value, int count) {
  return ((value % count) + count) % count;
}

}  // namespace

RadioController::RadioController(RadioControllerOptions options)
    : opts_(std::move(options)),
      state_(std::make_unique<State>()),
      applied_(std::make_unique<Applied>()),
      approvalPages_(opts_.timers, opts_.clock,
                     [this](const std::string& url) { opts_.bridge->openExternal(url); }) {}

RadioController::~RadioController() {
  alive_.reset();
  for (auto* handle : {&txTimer_, &deniedTimer_, &blockedTimer_, &updateTimer_, &tailTimer_}) {
    if (*handle) opts_.timers->clear(**handle);
  }
  talkModeSubscription_.unmount();
  reachSubscription_.unmount();
  toggleSubscription_.unmount();
  pttSubscription_.unmount();
  if (pairing_) pairing_->cancel();
  if (link_) link_->close();
  if (capture_) capture_->stop();
  if (player_) player_->stop();
}

void RadioController::start() {
  if (started_) return;
  started_ = true;
  State& s = *state_;
  s.deviceToken = opts_.tokens ? opts_.tokens->load() : std::nullopt;
  s.linkState = s.deviceToken ? ConnectionState::connecting : ConnectionState::closed;

  startAudio();
  settle();  // pairing, link, volume, auto-tune

  std::weak_ptr<char> alive = alive_;
  pttSubscription_ = subscribeWhileMounted([this, alive](auto arrived) {
    opts_.bridge->listenPtt(
        [this, alive] {
          if (!alive.expired()) onGlobalPttPress();
        },
        [this, alive] {
          if (!alive.expired()) onGlobalPttRelease();
        },
        std::move(arrived));
  });
  toggleSubscription_ = subscribeWhileMounted([this, alive](auto arrived) {
    opts_.bridge->listenToggle(
        [this, alive] {
          if (alive.expired()) return;
          state_->hidden = !state_->hidden;
          settle();
        },
        std::move(arrived));
  });
  reachSubscription_ = subscribeWhileMounted([this, alive](auto arrived) {
    opts_.bridge->listenPttReach(
        [this, alive](bool x11Only) {
          if (alive.expired()) return;
          state_->pttX11Only = x11Only;
          settle();
        },
        std::move(arrived));
  });
  talkModeSubscription_ = subscribeWhileMounted([this, alive](auto arrived) {
    opts_.bridge->listenTalkMode(
        [this, alive](TalkMode mode) {
          if (alive.expired()) return;
          state_->talkMode = mode;
          settle();
        },
        std::move(arrived));
  });
  opts_.bridge->getTalkMode([this, alive](std::optional<TalkMode> mode) {
    if (alive.expired() || !mode) return;
    state_->talkMode = *mode;
    settle();
  });
  settle();  // link drop, hidden
  loadCatalog();
  checkUpdate();
  fetchCallsign();
}

// --- Activities ----------------------------------------------------------------------------

void RadioController::startAudio() {
  std::weak_ptr<char> alive = alive_;
  player_ = opts_.createPlayer();
  player_->start();
  capture_ = opts_.createCapture([this, alive](uint32_t seq, std::span<const uint8_t> packet) {
    if (!alive.expired() && link_) (void)link_->sendAudio(seq, packet);
  });
  auto listInputs = [this, alive] {
    capture_->listInputs([this, alive](Result<std::vector<InputDevice>> inputs) {
      if (alive.expired() || !inputs) return;
      state_->inputs = std::move(inputs).value();
      settle();
    });
  };
  // A microphone that goes away shows as none ("nomic") until it, or another, is back; the
  // device row then lists what there is now.
  capture_->setOnLiveChange([this, alive, listInputs](bool live) {
    if (alive.expired()) return;
    state_->micLive = live;
    if (live) listInputs();
    settle();
  });
  capture_->start([this, alive, listInputs](Result<CaptureStatus> status) {
    if (alive.expired() || !status) return;
    // Capture may start while its device is still awaited.
    state_->micLive = status.value().supported && capture_->live();
    if (status.value().supported) listInputs();
    settle();
  });
}

void RadioController::runPairing() {
  State& s = *state_;
  if (pairing_) {
    pairing_->cancel();
    retire(std::move(pairing_));
    if (!s.deviceToken) approvalPages_.sessionReplaced();
  }
  if (s.deviceToken) {
    s.pairingCode.reset();
    approvalPages_.clear();
    return;
  }
  std::weak_ptr<char> alive = alive_;
  // A code from a session that has since been cancelled (its request was already on its way)
  // is neither shown nor opened.
  auto self = std::make_shared<PairingPort*>(nullptr);
  auto session =
      opts_.createPairing([this, alive, self](const std::string& code, const std::string& url) {
        if (alive.expired() || pairing_.get() != *self) return;
        state_->pairingCode = code;
        approvalPages_.codeShown(url);
        settle();
      });
  PairingPort* current = session.get();
  *self = current;
  pairing_ = std::move(session);
  current->start([this, alive, current](Result<std::string> token) {
    // A cancelled session fails; a superseded one no longer speaks for the radio.
    if (alive.expired() || pairing_.get() != current || !token) return;
    state_->pairingCode.reset();
    state_->deviceToken = std::move(token).value();
    settle();
    fetchCallsign();  // only the token identifies a native unit
  });
}

void RadioController::runLink() {
  State& s = *state_;
  ++linkGeneration_;
  if (link_) {
    link_->close();
    retire(std::move(link_));
    s.linkState = ConnectionState::closed;
  }
  if (!s.deviceToken) return;
  link_ = opts_.createLink(opts_.socketUrl(*s.deviceToken), linkEvents());
  link_->connect();
}

RadioLinkEvents RadioController::linkEvents() {
  // Events of a link that has since been closed or replaced are dropped.
  struct Binder {
    RadioController* self;
    std::weak_ptr<char> alive;
    uint64_t generation;
    bool current() const { return !alive.expired() && self->linkGeneration_ == generation; }
  };
  Binder b{this, alive_, linkGeneration_};
  State& s = *state_;
  RadioLinkEvents events;
  events.onConnectionChange = [b, &s](ConnectionState state) {
    if (!b.current()) return;
    s.linkState = state;
    b.self->settleSoon();
  };
  events.onTuned = [b, &s](const TunedChannel& channel) {
    if (!b.current()) return;
    // The server sends no tx_end for a channel we left: whoever talked there is no longer
    // heard, so the reception ends here or it would stay on the screen until something else
    // changed it. A confirmation of the same channel (after a reconnection) keeps it.
    if (s.rxSpeaker && (!s.tuned || s.tuned->freq_khz != channel.freq_khz)) {
      b.self->player_->endTransmission();
      s.rxSpeaker.reset();
    }
    s.tuned = channel;
    s.entryError.reset();
    b.self->settleSoon();
  };
  events.onTuneRejected = [b, &s](const std::string& reason) {
    if (!b.current()) return;
    s.entryError = reason;
    b.self->settleSoon();
  };
  events.onTxGranted = [b, &s] {
    if (!b.current()) return;
    s.transmitting = true;
    ++s.grants;
    s.elapsedSeconds = 0;
    b.self->capture_->setTransmitting(true);
    if (b.self->opts_.cues) b.self->opts_.cues->playTransmissionCue();
    b.self->settleSoon();
  };
  events.onTxDenied = [b, &s](const std::string& reason) {
    if (!b.current()) return;
    s.deniedReason = reason;
    b.self->capture_->setTransmitting(false);
    b.self->txRequested_ = false;
    s.pttActive = false;
    b.self->settleSoon();
  };
  events.onTxBegin = [b, &s](const TxBeginInfo& info) {
    if (!b.current()) return;
    b.self->player_->beginTransmission();
    s.rxSpeaker = info;
    b.self->settleSoon();
  };
  events.onTxEnd = [b, &s](const nlohmann::json&) {
    if (!b.current()) return;
    b.self->player_->endTransmission();
    s.rxSpeaker.reset();
    s.transmitting = false;
    b.self->capture_->setTransmitting(false);
    b.self->txRequested_ = false;
    s.pttActive = false;
    b.self->settleSoon();
  };
  events.onEmergencyAck = [b, &s](bool cad, const nlohmann::json&) {
    if (!b.current()) return;
    if (!b.self->panicPlayed_ && b.self->opts_.cues) b.self->opts_.cues->playPanicCue();
    b.self->panicPlayed_ = true;
    s.emergencyActive = true;
    s.cadNotified = cad;
    b.self->settleSoon();
  };
  events.onAudio = [b](uint32_t seq, std::span<const uint8_t> opus) {
    if (b.current()) b.self->player_->push(seq, opus);
  };
  events.onAuthFailure = [b, &s] {
    if (!b.current()) return;
    if (b.self->opts_.tokens) b.self->opts_.tokens->clear();
    s.tuned.reset();
    s.deviceToken.reset();
    b.self->settleSoon();
  };
  return events;
}

void RadioController::fetchCallsign() {
  if (!opts_.fetchProfile) return;
  std::weak_ptr<char> alive = alive_;
  opts_.fetchProfile(state_->deviceToken, [this, alive](Result<ProfileReply> reply) {
    if (alive.expired() || !reply) return;
    const ProfileReply& r = reply.value();
    if (r.status < 200 || r.status > 299) return;
    nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
    if (body.is_discarded() || body.is_null()) return;
    auto text = [&](const char* key) -> std::optional<std::string> {
      if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return std::nullopt;
      return body[key].get<std::string>();
    };
    state_->callsign = text("callsign").value_or(text("username").value_or("UNIT"));
    settle();
  });
}

void RadioController::loadCatalog() {
  std::weak_ptr<char> alive = alive_;
  opts_.bridge->getPttCatalog([this, alive](std::vector<PttCatalogEntry> catalog) {
    if (alive.expired()) return;
    state_->catalog = std::move(catalog);
    settle();
    opts_.bridge->getPttBinding([this, alive](std::optional<Binding> binding) {
      if (alive.expired() || !binding) return;
      const auto& catalog = state_->catalog;
      auto found = std::find_if(catalog.begin(), catalog.end(), [&](const PttCatalogEntry& e) {
        return bindingsEqual(e.binding, binding);
      });
      if (found == catalog.end()) return;
      state_->bindingIndex = static_cast<int>(found - catalog.begin());
      settle();
      opts_.bridge->getPttReach([this, alive](bool x11Only) {
        if (alive.expired()) return;
        state_->pttX11Only = x11Only;
        settle();
      });
    });
  });
}

void RadioController::checkUpdate() {
  if (!opts_.checkForUpdate) return;
  std::weak_ptr<char> alive = alive_;
  opts_.checkForUpdate([this, alive](Result<std::optional<UpdateNotice>> notice) {
    if (alive.expired() || !notice || !notice.value()) return;
    state_->updateNotice = *notice.value();
    if (notice.value()->autoInstall && opts_.installPendingUpdate) opts_.installPendingUpdate();
    settle();
  });
}

// --- Reactions to state ----------------------------------------------------------------------

void RadioController::settle() {
  if (!started_) return;
  if (settling_) {
    dirty_ = true;
    return;
  }
  settling_ = true;
  do {
    dirty_ = false;
    runEffects();
  } while (dirty_);
  settling_ = false;
  publish();
}

// The link reports from inside its own message handling: what its events set off runs on the
// next turn of the loop, once the link has finished (an open, for one, re-sends the remembered
// frequency right after reporting "open").
void RadioController::settleSoon() {
  if (settleScheduled_) return;
  settleScheduled_ = true;
  std::weak_ptr<char> alive = alive_;
  opts_.timers->setTimeout(0, [this, alive] {
    if (alive.expired()) return;
    settleScheduled_ = false;
    settle();
  });
}

void RadioController::runEffects() {
  State& s = *state_;
  Applied& a = *applied_;
  auto changedState = [this] { dirty_ = true; };

  whenChanged(a.pairing, Applied::PairingKey{s.deviceToken, s.userGestured}, [&] {
    runPairing();
    changedState();
  });
  whenChanged(a.link, s.deviceToken, [&] {
    runLink();
    changedState();
  });
  whenChanged(a.volume, s.volume, [&] { player_->setVolume(s.volume); });
  whenChanged(a.autoTune, Applied::TuneKey{s.linkState, s.tuned, s.entry}, [&] {
    if (s.linkState == ConnectionState::open && !s.tuned && s.entry.empty() && link_) {
      link_->tune(std::to_string(PRESETS[0].freqKhz));
    }
  });
  whenChanged(a.linkDrop, s.linkState, [&] {
    if (s.linkState == ConnectionState::open) {
      endOverCutByDrop();
      return;
    }
    if (s.transmitting) overCutByDrop_ = s.grants;
    restartTimer(tailTimer_, false, 0, {});  // the over it would have ended is off the air
    txRequested_ = false;
    s.pttActive = false;
    capture_->setTransmitting(false);
  });
  whenChanged(a.hidden, s.hidden, [&] {
    opts_.bridge->setPttEnabled(!s.hidden);
    if (s.hidden) releaseFloor();
  });

  whenChanged(a.transmitting, std::pair(s.transmitting, s.grants), [&] {
    txStartedMs_ = opts_.clock->nowMs();
    restartTimer(txTimer_, false, 0, {});
    if (!s.transmitting) return;
    std::weak_ptr<char> alive = alive_;
    txTimer_ = opts_.timers->setInterval(TX_TIMER_MS, [this, alive] {
      if (alive.expired()) return;
      state_->elapsedSeconds = (opts_.clock->nowMs() - txStartedMs_) / 1000.0;
      settle();
    });
  });
  whenChanged(a.denied, s.deniedReason, [&] {
    restartTimer(deniedTimer_, s.deniedReason.has_value(), FLASH_MS,
                 [this] { state_->deniedReason.reset(); });
  });
  whenChanged(a.blocked, s.blockedReason, [&] {
    restartTimer(blockedTimer_, s.blockedReason.has_value(), FLASH_MS,
                 [this] { state_->blockedReason.reset(); });
  });
  whenChanged(a.update, s.updateNotice, [&] {
    restartTimer(updateTimer_, s.updateNotice.has_value(), UPDATE_NOTICE_MS,
                 [this] { state_->updateNotice.reset(); });
  });
}

// The server ends our over when its socket goes, and the new socket hears no tx_end for it:
// left alone, the TX screen and its timer would come back and cover the channel until some
// other over ended. The drop already cleared the request and the gate, so a request or a
// grant seen now was made on the new socket: a new over, which stays. The far unit's over is
// not ours to end: the server goes on with it and ends it on the new socket.
void RadioController::endOverCutByDrop() {
  State& s = *state_;
  const std::optional<uint64_t> cut = std::exchange(overCutByDrop_, std::nullopt);
  if (s.transmitting && cut == s.grants) s.transmitting = false;
}

void RadioController::restartTimer(std::optional<TimerId>& handle, bool running, double ms,
                                   std::function<void()> fire) {
  if (handle) opts_.timers->clear(*handle);
  handle.reset();
  if (!running) return;
  std::weak_ptr<char> alive = alive_;
  handle = opts_.timers->setTimeout(ms, [this, alive, &handle, fire = std::move(fire)] {
    if (alive.expired()) return;
    handle.reset();
    fire();
    settle();
  });
}

template <class Port>
void RadioController::retire(std::unique_ptr<Port> port) {
  // It may be the caller of the event that led here: let it finish before it goes.
  std::shared_ptr<Port> last(std::move(port));
  opts_.timers->setTimeout(0, [last] {});
}

// --- The screen --------------------------------------------------------------------------------

std::optional<std::string> RadioController::blockReason() const {
  const State& s = *state_;
  if (!s.deviceToken) return "not_paired";
  if (s.linkState == ConnectionState::open) {
    return s.tuned ? std::nullopt : std::optional<std::string>("no_channel");
  }
  return "no_link";
}

std::string RadioController::pttLabel() const {
  const State& s = *state_;
  std::optional<Binding> binding;
  if (s.bindingIndex >= 0 && s.bindingIndex < static_cast<int>(s.catalog.size())) {
    binding = s.catalog[s.bindingIndex].binding;
  }
  const std::string label = bindingLabel(binding, s.catalog);
  // A short mark: the hints keep their full wording wherever it still fits the LCD.
  return s.pttX11Only ? label + "/X11" : label;
}

ScreenState RadioController::deriveScreen() const {
  const State& s = *state_;
  const bool open = s.linkState == ConnectionState::open;
  if (s.blockedReason) return BlockedScreen{.reason = *s.blockedReason};
  if (s.updateNotice) {
    return UpdateScreen{.version = s.updateNotice->version,
                        .autoInstall = s.updateNotice->autoInstall};
  }
  if (!s.deviceToken) return PairingScreen{.code = s.pairingCode, .requested = s.userGestured};
  if (!s.entry.empty()) return EntryScreen{.digits = s.entry, .error = s.entryError};
  if (s.emergencyActive && s.tuned) {
    return EmergencyScreen{.tuned = *s.tuned, .cadNotified = s.cadNotified, .callsign = s.callsign};
  }
  if (s.menuOpen) {
    const bool hasInput = s.inputIndex >= 0 && s.inputIndex < static_cast<int>(s.inputs.size());
    const bool hasPreset = s.presetIndex >= 0 && s.presetIndex < static_cast<int>(PRESETS.size());
    return MenuScreen{.menu = {
                          .volumePct = static_cast<int>(std::lround(s.volume * 100)),
                          .device = hasInput ? s.inputs[s.inputIndex].label : "DEFAULT",
                          .pttBind = pttLabel(),
                          .presetLabel = hasPreset ? PRESETS[s.presetIndex].label : "--",
                          .selected = s.menuSelected,
                      }};
  }
  if (s.linkState == ConnectionState::connecting) return LinkingScreen{.phase = "connecting"};
  if (open && !s.tuned) return LinkingScreen{.phase = "tuning"};
  if (open && s.deniedReason) return DeniedScreen{.tuned = *s.tuned, .reason = *s.deniedReason};
  if (open && s.transmitting) {
    return TxScreen{.tuned = *s.tuned,
                    .elapsedSeconds = s.elapsedSeconds,
                    .emergency = false,
                    .pttLabel = pttLabel(),
                    .talkMode = s.talkMode};
  }
  if (open && s.rxSpeaker) {
    return RxScreen{
        .tuned = *s.tuned, .speaker = s.rxSpeaker->callsign, .emergency = s.rxSpeaker->emergency};
  }
  if (open && s.micLive) {
    return IdleScreen{
        .tuned = *s.tuned, .callsign = s.callsign, .pttLabel = pttLabel(), .talkMode = s.talkMode};
  }
  if (open) return NoMicScreen{.tuned = *s.tuned, .callsign = s.callsign};
  return OfflineScreen{.lastFreqKhz =
                           s.tuned ? std::optional<int64_t>(s.tuned->freq_khz) : std::nullopt};
}

void RadioController::publish() {
  const State& s = *state_;
  RadioViewModel next;
  next.screen = deriveScreen();
  next.entry = s.entry;
  next.volume = s.volume;
  next.presetIndex = s.presetIndex;
  next.ptt = s.pttActive;
  next.emergencyActive = s.emergencyActive;
  next.micLive = s.micLive;
  next.hidden = s.hidden;
  const std::string_view kind = screenKind(next.screen);
  next.txActive = kind == "tx";
  next.rxActive = kind == "rx";
  bool screenEmergency = kind == "emergency";
  if (auto* tx = std::get_if<TxScreen>(&next.screen)) screenEmergency = tx->emergency;
  if (auto* rx = std::get_if<RxScreen>(&next.screen)) screenEmergency = rx->emergency;
  next.emergencyLamp = s.emergencyActive || screenEmergency;
  if (next == view_) return;
  view_ = std::move(next);
  if (onViewChange) onViewChange(view_);
}

// --- Handlers --------------------------------------------------------------------------------

void RadioController::onUserGesture() {
  if (state_->userGestured) return;
  if (opts_.cues) opts_.cues->unlockCues();
  state_->userGestured = true;
  settle();
}

void RadioController::onEntryChange(const std::string& digits) {
  state_->entry = digits;
  settle();
}

void RadioController::onTune(const std::string& frequency) {
  if (link_) link_->tune(frequency);
  state_->entry.clear();
  settle();
}

void RadioController::onEntryInvalid() {
  state_->entryError = "INVALID";
  settle();
}

void RadioController::onPttToggle() {
  if (txRequested_) {
    releaseFloor();
  } else {
    requestFloor();
  }
  settle();
}

void RadioController::onGlobalPttPress() {
  const bool inTail = tailTimer_.has_value();
  switch (gesture_.press(state_->talkMode, txRequested_, inTail, opts_.clock->nowMs())) {
    case FloorStep::Toggle:
      return onPttToggle();
    case FloorStep::Request:
      requestFloor();
      break;
    case FloorStep::Release:
      releaseFloor();
      break;
    case FloorStep::KeepOver:
      restartTimer(tailTimer_, false, 0, {});
      break;
    case FloorStep::None:
    case FloorStep::ReleaseAfterTail:
      break;
  }
  settle();
}

void RadioController::onGlobalPttRelease() {
  if (gesture_.release(state_->talkMode, txRequested_, opts_.clock->nowMs()) ==
      FloorStep::ReleaseAfterTail) {
    endOverAfterTail();
  }
}

void RadioController::endOverAfterTail() {
  if (tailTimer_) return;
  // The gate stays open for the tail: the last syllable is still in the microphone's
  // pipeline when the key comes up.
  restartTimer(tailTimer_, true, TAIL_MS, [this] {
    if (txRequested_) releaseFloor();
  });
}

void RadioController::requestFloor() {
  State& s = *state_;
  if (s.hidden) return;
  if (auto reason = blockReason()) {
    if (opts_.cues) opts_.cues->playErrorBeep();
    s.blockedReason = reason;
    return;
  }
  s.blockedReason.reset();
  txRequested_ = true;
  s.pttActive = true;
  link_->txStart(false);
}

void RadioController::releaseFloor() {
  restartTimer(tailTimer_, false, 0, {});
  const bool requested = txRequested_;
  txRequested_ = false;
  state_->pttActive = false;
  capture_->setTransmitting(false);
  if (requested && link_) link_->txStop();
}

void RadioController::onScreenClick() {
  if (!pairing_ || state_->deviceToken) return;
  approvalPages_.screenClicked();
}

void RadioController::onEmergencyActivate() {
  if (link_) link_->setEmergency(true);
}

void RadioController::onEmergencyCancel() {
  if (link_) link_->setEmergency(false);
  panicPlayed_ = false;
  state_->emergencyActive = false;
  state_->cadNotified = false;
  settle();
}

void RadioController::onVolumeChange(double value) {
  state_->volume = value;
  settle();
}

void RadioController::tunePreset(int index) {
  if (index < 0 || index >= static_cast<int>(PRESETS.size()) || !link_) return;
  link_->tune(std::to_string(PRESETS[index].freqKhz));
}

void RadioController::onPresetSelect(int index) {
  state_->presetIndex = index;
  tunePreset(index);
  settle();
}

void RadioController::onNavSelect() {
  state_->menuOpen = false;
  settle();
}

void RadioController::onMenuToggle() {
  state_->menuOpen = !state_->menuOpen;
  settle();
}

void RadioController::onNavBack() {
  state_->menuOpen = false;
  settle();
}

void RadioController::moveMenu(int delta) {
  State& s = *state_;
  if (!s.menuOpen) return;
  auto at = std::find(MENU_ROWS.begin(), MENU_ROWS.end(), s.menuSelected);
  const int position = at == MENU_ROWS.end() ? 0 : static_cast<int>(at - MENU_ROWS.begin());
  s.menuSelected = std::string(MENU_ROWS[wrap(position + delta, 4)]);
  settle();
}

void RadioController::adjustMenu(int delta) {
  State& s = *state_;
  if (!s.menuOpen) return;
  std::weak_ptr<char> alive = alive_;
  if (s.menuSelected == "volume") {
    const double stepped = std::round((s.volume + delta * MENU_VOLUME_STEP) * 100) / 100;
    s.volume = std::clamp(stepped, 0.0, 1.0);
  } else if (s.menuSelected == "presets") {
    const int next = wrap(s.presetIndex + delta, 4);
    tunePreset(next);
    s.presetIndex = next;
  } else if (s.menuSelected == "device") {
    if (s.inputs.empty()) return;
    const int next = wrap(s.inputIndex + delta, static_cast<int>(s.inputs.size()));
    s.inputIndex = next;
    capture_->useDevice(s.inputs[next].deviceId, [this, alive](Result<CaptureStatus> status) {
      if (alive.expired() || !status) return;
      // As at start: the input chosen may still be opening (or its server not answering);
      // it shows as live once it is.
      state_->micLive = status.value().supported && capture_->live();
      settle();
    });
  } else if (s.menuSelected == "ptt") {
    if (s.catalog.empty()) return;
    const int next = wrap(s.bindingIndex + delta, static_cast<int>(s.catalog.size()));
    s.bindingIndex = next;
    const Binding binding = s.catalog[next].binding;
    ShellBridge* bridge = opts_.bridge;
    bridge->setPttCaptureMode(true, [bridge, binding] {
      bridge->setPttBinding(binding, [bridge](bool) { bridge->setPttCaptureMode(false); });
    });
  }
  settle();
}

}  // namespace kestrel::panel
