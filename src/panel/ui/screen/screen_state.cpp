/*
 * Writes a ScreenState to JSON and reads it back. Writing visits the variant, puts "kind" first
 * and lets the addFields overload for that record append the rest; the ordered JSON type keeps
 * that sequence. Reading compares "kind" with the known kinds in turn, starts from a default
 * record and overwrites the fields that are present. The two directions are tied only by their key
 * strings, so a key renamed on one side alone reads back as its default without an error.
 */
#include "panel/ui/screen/screen_state.h"

#include <stdexcept>

namespace kestrel::panel {
namespace {

using ojson = nlohmann::ordered_json;

template <class T>
ojson optionalJson(const std::optional<T>& value) {
  // Both branches are spelled as ojson so that the conditional has one type. An absent value still
  // writes its key, as null, which read leaves as an empty optional.
  return value ? ojson(*value) : ojson(nullptr);
}

ojson menuJson(const MenuRecord& m) {
  return ojson{{"volumePct", m.volumePct},
               {"device", m.device},
               {"pttBind", m.pttBind},
               {"presetLabel", m.presetLabel},
               {"selected", m.selected}};
}

// Fields after "kind", in the order the kind lists them.
void addFields(ojson& j, const IdleScreen& s) {
  j["tuned"] = s.tuned;
  j["callsign"] = s.callsign;
  j["pttLabel"] = s.pttLabel;
  j["talkMode"] = talk_mode_name(s.talkMode);
}
void addFields(ojson& j, const RxScreen& s) {
  j["tuned"] = s.tuned;
  j["speaker"] = s.speaker;
  j["emergency"] = s.emergency;
}
void addFields(ojson& j, const TxScreen& s) {
  j["tuned"] = s.tuned;
  // NaN or infinity becomes null once the JSON is dumped as text, so it reads back as the default
  // 0.
  j["elapsedSeconds"] = s.elapsedSeconds;
  j["emergency"] = s.emergency;
  j["pttLabel"] = s.pttLabel;
  j["talkMode"] = talk_mode_name(s.talkMode);
}
void addFields(ojson& j, const DeniedScreen& s) {
  j["tuned"] = s.tuned;
  j["reason"] = s.reason;
}
void addFields(ojson& j, const EntryScreen& s) {
  j["digits"] = s.digits;
  j["error"] = optionalJson(s.error);
}
void addFields(ojson& j, const MenuScreen& s) {
  j["menu"] = menuJson(s.menu);
}
void addFields(ojson& j, const EmergencyScreen& s) {
  j["tuned"] = s.tuned;
  j["cadNotified"] = s.cadNotified;
  j["callsign"] = s.callsign;
}
void addFields(ojson& j, const NoMicScreen& s) {
  j["tuned"] = s.tuned;
  j["callsign"] = s.callsign;
}
void addFields(ojson& j, const PairingScreen& s) {
  j["code"] = optionalJson(s.code);
  j["requested"] = s.requested;
}
void addFields(ojson& j, const LinkingScreen& s) {
  j["phase"] = s.phase;
}
void addFields(ojson& j, const BlockedScreen& s) {
  j["reason"] = s.reason;
}
void addFields(ojson& j, const OfflineScreen& s) {
  j["lastFreqKhz"] = optionalJson(s.lastFreqKhz);
}
void addFields(ojson& j, const UpdateScreen& s) {
  j["version"] = s.version;
  j["auto"] = s.autoInstall;
}

// Reading is lenient about missing or null fields: they keep the record's defaults.
template <class T>
void read(const nlohmann::json& j, const char* key, T& out) {
  auto it = j.find(key);
  // Only a missing or null field is forgiven: text where a number belongs makes get throw
  // nlohmann's type_error, not the std::logic_error used for an unknown kind.
  if (it != j.end() && !it->is_null()) out = it->template get<T>();
}
// Chosen for optional members as the more specialised template, so get is asked for the inner
// type.
template <class T>
void read(const nlohmann::json& j, const char* key, std::optional<T>& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) out = it->template get<T>();
}

// A talk mode by its name; an unknown name keeps the default, as a missing field does.
void readTalkMode(const nlohmann::json& j, TalkMode& out) {
  auto it = j.find("talkMode");
  // Unlike read, this skips a value of the wrong type instead of throwing.
  if (it == j.end() || !it->is_string()) return;
  out = talk_mode_from_name(it->get<std::string>()).value_or(out);
}

MenuRecord menuFromJson(const nlohmann::json& j) {
  MenuRecord m;
  if (!j.is_object()) return m;
  read(j, "volumePct", m.volumePct);
  read(j, "device", m.device);
  read(j, "pttBind", m.pttBind);
  read(j, "presetLabel", m.presetLabel);
  // Taken unchecked: a name outside MENU_ROWS leaves no row marked in menuRows.
  read(j, "selected", m.selected);
  return m;
}

// A record without an addFields overload fails to compile, but one without a branch here shows up
// only at run time, through the throw at the end.
ScreenState fromKind(std::string_view kind, const nlohmann::json& j) {
  if (kind == IdleScreen::kind) {
    IdleScreen s;
    read(j, "tuned", s.tuned);
    read(j, "callsign", s.callsign);
    read(j, "pttLabel", s.pttLabel);
    readTalkMode(j, s.talkMode);
    return s;
  }
  if (kind == RxScreen::kind) {
    RxScreen s;
    read(j, "tuned", s.tuned);
    read(j, "speaker", s.speaker);
    read(j, "emergency", s.emergency);
    return s;
  }
  if (kind == TxScreen::kind) {
    TxScreen s;
    read(j, "tuned", s.tuned);
    read(j, "elapsedSeconds", s.elapsedSeconds);
    read(j, "emergency", s.emergency);
    read(j, "pttLabel", s.pttLabel);
    readTalkMode(j, s.talkMode);
    return s;
  }
  if (kind == DeniedScreen::kind) {
    DeniedScreen s;
    read(j, "tuned", s.tuned);
    read(j, "reason", s.reason);
    return s;
  }
  if (kind == EntryScreen::kind) {
    EntryScreen s;
    read(j, "digits", s.digits);
    read(j, "error", s.error);
    return s;
  }
  if (kind == MenuScreen::kind) {
    // value() throws on anything but an object; the caller has already found "kind" in j, so j is
    // one. A missing menu becomes null, which menuFromJson answers with the defaults.
    return MenuScreen{.menu = menuFromJson(j.value("menu", nlohmann::json()))};
  }
  if (kind == EmergencyScreen::kind) {
    EmergencyScreen s;
    read(j, "tuned", s.tuned);
    read(j, "cadNotified", s.cadNotified);
    read(j, "callsign", s.callsign);
    return s;
  }
  if (kind == NoMicScreen::kind) {
    NoMicScreen s;
    read(j, "tuned", s.tuned);
    read(j, "callsign", s.callsign);
    return s;
  }
  if (kind == PairingScreen::kind) {
    PairingScreen s;
    read(j, "code", s.code);
    read(j, "requested", s.requested);
    return s;
  }
  if (kind == LinkingScreen::kind) {
    LinkingScreen s;
    read(j, "phase", s.phase);
    return s;
  }
  if (kind == BlockedScreen::kind) {
    BlockedScreen s;
    read(j, "reason", s.reason);
    return s;
  }
  if (kind == OfflineScreen::kind) {
    OfflineScreen s;
    // When missing or null this stays empty rather than 0, and the offline screen then has a blank
    // foot.
    read(j, "lastFreqKhz", s.lastFreqKhz);
    return s;
  }
  if (kind == UpdateScreen::kind) {
    UpdateScreen s;
    read(j, "version", s.version);
    read(j, "auto", s.autoInstall);
    return s;
  }
  throw std::logic_error("unhandled screen state: " + j.dump());
}

}  // namespace

// The view points at a string literal, so it stays valid after the state is gone.
std::string_view screenKind(const ScreenState& state) {
  return std::visit([](const auto& s) { return s.kind; }, state);
}

nlohmann::ordered_json screenStateToJson(const ScreenState& state) {
  return std::visit(
      [](const auto& s) {
        // The nested braces make a one-member object, such as {"kind": "idle"}, and inserting it
        // before addFields runs is what keeps the kind first.
        ojson j{{"kind", s.kind}};
        addFields(j, s);
        return j;
      },
      state);
}

ScreenState screenStateFromJson(const nlohmann::json& json) {
  const auto kind = json.find("kind");  // end() for anything but an object
  if (kind == json.end() || !kind->is_string()) {
    throw std::logic_error("unhandled screen state: " + json.dump());
  }
  return fromKind(kind->get_ref<const std::string&>(), json);
}

}  // namespace kestrel::panel
