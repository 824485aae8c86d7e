/*
 * Turns the messages of connected units into channel state and sends the results back through
 * their peers. A unit joins, tunes, and asks for the floor; while it holds it, its binary frames
 * are copied to the other units on that channel. An entry in floors_ exists exactly as long as a
 * transmission, and release, retuning, time-out and disconnection all end it through
 * endTransmission(). Peers are called while units_ is being iterated, so a peer must not call
 * leave() from inside a send.
 */
#include "radio_hub.h"

#include "channel_plan.h"

namespace kestrel::cadsim {

using nlohmann::ordered_json;

RadioHub::RadioHub(HubOptions options) : opts_(std::move(options)) {}

// Pending time-outs capture `this`, so they are cancelled here; the timers must therefore outlive
// the hub.
RadioHub::~RadioHub() {
  for (auto& [khz, floor] : floors_) {
    if (floor.timeout) opts_.timers->clear(*floor.timeout);
  }
}

RadioHub::UnitId RadioHub::join(const std::string& callsign, HubPeer* peer) {
  // Ids start at 1 and are not reused, so a Floor's default talker 0 matches no unit.
  const UnitId id = nextId_++;
  units_[id] = Unit{callsign, peer, std::nullopt, false};
  log("unit " + callsign + " connected");
  return id;
}

void RadioHub::leave(UnitId id) {
  const auto it = units_.find(id);
  if (it == units_.end()) return;
  // The talker state and channel are read before the erase, and the transmission ends after it, so
  // tx_end goes to the remaining units and not to the departing peer.
  const bool talking = isTalker(id);
  const auto khz = it->second.khz;
  log("unit " + it->second.callsign + " disconnected");
  units_.erase(it);
  if (talking) endTransmission(*khz, "disconnected");
}

void RadioHub::handleText(UnitId id, const std::string& text) {
  if (!units_.contains(id)) return;
  // With exceptions off, bad JSON comes back as a discarded value and is logged below instead of
  // throwing.
  const auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("type") ||
      !message["type"].is_string()) {
    log("unit " + units_[id].callsign + " sent a malformed message");
    return;
  }
  const std::string type = message["type"];
  const nlohmann::json data = message.value("data", nlohmann::json::object());
  if (type == "tune") {
    tune(id, data);
  } else if (type == "tx_start") {
    txStart(id, data);
  } else if (type == "tx_stop") {
    txStop(id);
  } else if (type == "emergency") {
    emergency(id, data);
  } else {
    log("unit " + units_[id].callsign + " sent unknown type " + type);
  }
}

void RadioHub::handleBinary(UnitId id, std::span<const uint8_t> bytes) {
  if (!isTalker(id)) return;  // only the granted talker is heard
  // isTalker() has already established that the unit has a channel.
  const int64_t khz = *units_[id].khz;
  ++floors_[khz].framesRelayed;
  for (const auto& [other, unit] : units_) {
    if (other != id && unit.khz == khz) unit.peer->sendBinary(bytes);
  }
}

void RadioHub::tune(UnitId id, const nlohmann::json& data) {
  Unit& unit = units_[id];
  // A missing or non-string frequency becomes an empty string, and channelFor() decides what to
  // answer.
  const auto freq = data.is_object() && data.contains("freq") && data["freq"].is_string()
                        ? data["freq"].get<std::string>()
                        : std::string();
  const auto result = channelFor(freq);
  if (const auto* refusal = std::get_if<TuneRefusal>(&result)) {
    log("unit " + unit.callsign + " tune refused: " + refusal->reason);
    send(id, {{"type", "tune_rejected"}, {"data", {{"reason", refusal->reason}}}});
    return;
  }
  const Channel& channel = std::get<Channel>(result);
  // Must run before khz changes, so that the talker too gets tx_end as a unit of the old channel.
  // Tuning again to the same channel keeps the floor, and a refused tune has returned earlier with
  // everything unchanged.
  if (isTalker(id) && unit.khz != channel.khz) endTransmission(*unit.khz, "retuned");
  unit.khz = channel.khz;
  // An unauthorized unit is still tuned and receives the channel's audio; txStart() is what
  // refuses it the floor.
  const bool authorized = !channel.secure || opts_.secureCallsigns.contains(unit.callsign);
  log("unit " + unit.callsign + " tuned " + serverFreq(channel.khz));
  send(id, {{"type", "tuned"},
            {"data",
             {{"freq", serverFreq(channel.khz)},
              {"freq_khz", channel.khz},
              {"label", channel.label},
              {"secure", channel.secure},
              {"authorized", authorized}}}});
}

void RadioHub::txStart(UnitId id, const nlohmann::json& data) {
  Unit& unit = units_[id];
  auto deny = [&](const char* reason) {
    log("unit " + unit.callsign + " denied the floor: " + reason);
    send(id, {{"type", "tx_denied"}, {"data", {{"reason", reason}}}});
  };
  if (!unit.khz) return deny("no_channel");
  // std::get throws on a refusal, so channelFor() must accept every frequency that serverFreq()
  // writes for a tuned channel.
  const auto channel = std::get<Channel>(channelFor(serverFreq(*unit.khz)));
  if (channel.secure && !opts_.secureCallsigns.contains(unit.callsign)) return deny("no_access");
  const auto busy = floors_.find(*unit.khz);
  if (busy != floors_.end()) {
    if (busy->second.talker != id) return deny("busy");
    send(id, {{"type", "tx_granted"}});  // asked again while talking: still granted
    return;
  }

  const int64_t khz = *unit.khz;
  // Either the unit's standing emergency or a flag in this request marks the transmission; the
  // flag does not change the unit's own state.
  const bool emergency =
      unit.emergency || (data.contains("emergency") && data["emergency"].is_boolean() &&
                         data["emergency"].get<bool>());
  Floor& floor = floors_[khz];
  floor.talker = id;
  // The callback finds the floor by channel, not by talker, so a timer left running would cut off
  // the next transmission there. endTransmission() cancels it; here the id is reset first because
  // the timer has already fired. A limit of 60 seconds is passed as 60000 milliseconds.
  floor.timeout = opts_.timers->setTimeout(opts_.totSeconds * 1000.0, [this, khz] {
    floors_[khz].timeout.reset();
    endTransmission(khz, "timeout");
  });
  log("unit " + unit.callsign + " granted the floor on " + serverFreq(khz));
  send(id, {{"type", "tx_granted"}});
  const ordered_json begin = {{"type", "tx_begin"},
                              {"data", {{"callsign", unit.callsign}, {"emergency", emergency}}}};
  for (const auto& [other, peer] : units_) {
    if (other != id && peer.khz == khz) send(other, begin);
  }
}

void RadioHub::txStop(UnitId id) {
  // A release that arrives after a time-out finds no floor held and does nothing.
  if (isTalker(id)) endTransmission(*units_[id].khz, "released");
}

void RadioHub::emergency(UnitId id, const nlohmann::json& data) {
  Unit& unit = units_[id];
  // Anything except a boolean true clears the emergency. Raising one neither takes the floor nor
  // alters a running transmission; it marks the unit's later tx_begin messages.
  const bool active =
      data.contains("active") && data["active"].is_boolean() && data["active"].get<bool>();
  unit.emergency = active;
  log("unit " + unit.callsign + (active ? " raised an emergency" : " cleared its emergency"));
  if (active) {
    send(id, {{"type", "emergency_ack"}, {"data", {{"cad", true}, {"scope", "channel"}}}});
  }
}

void RadioHub::endTransmission(int64_t khz, const std::string& reason) {
  const auto it = floors_.find(khz);
  if (it == floors_.end()) return;
  if (it->second.timeout) opts_.timers->clear(*it->second.timeout);
  floors_.erase(it);
  log("transmission on " + serverFreq(khz) + " ended: " + reason);
  // Unlike tx_begin, this also goes to the talker, which is how it learns of a time-out.
  const ordered_json end = {{"type", "tx_end"}, {"data", {{"reason", reason}}}};
  for (const auto& [id, unit] : units_) {
    if (unit.khz == khz) send(id, end);
  }
}

bool RadioHub::isTalker(UnitId id) const {
  const auto unit = units_.find(id);
  if (unit == units_.end() || !unit->second.khz) return false;
  const auto floor = floors_.find(*unit->second.khz);
  return floor != floors_.end() && floor->second.talker == id;
}

void RadioHub::send(UnitId id, const ordered_json& message) {
  const auto it = units_.find(id);
  if (it != units_.end()) it->second.peer->sendText(message.dump());
}

void RadioHub::log(const std::string& line) const {
  if (opts_.log) opts_.log(line);
}

ordered_json RadioHub::state() const {
  ordered_json units = ordered_json::array();
  for (const auto& [id, unit] : units_) {
    units.push_back({{"callsign", unit.callsign},
                     {"channel", unit.khz ? ordered_json(serverFreq(*unit.khz)) : ordered_json()},
                     {"emergency", unit.emergency},
                     {"talking", isTalker(id)}});
  }
  ordered_json channels = ordered_json::array();
  for (const auto& [khz, floor] : floors_) {
    channels.push_back({{"freq", serverFreq(khz)},
                        {"talker", units_.at(floor.talker).callsign},
                        {"frames_relayed", floor.framesRelayed}});
  }
  return {{"units", units}, {"channels", channels}};
}

}  // namespace kestrel::cadsim
