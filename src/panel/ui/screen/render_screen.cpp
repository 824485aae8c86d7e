/*
 * Turns a screen state into the text and styling the LCD paints. renderScreen visits the variant,
 * and overload resolution picks the render function for the record it holds; that function fills a
 * RenderedScreen in member order: tag, flag, body, foot, panel class, shorter foots. Much of the
 * wording comes from the screen_format helpers, while the body shape, main size and panel class
 * are chosen here.
 */
#include "panel/ui/screen/render_screen.h"

#include <cstddef>
#include <utility>

namespace kestrel::panel {
namespace {

// Characters, not bytes: a reason from the server may carry non-ASCII letters.
size_t characterCount(std::string_view utf8) {
  size_t count = 0;
  for (unsigned char c : utf8) {
    // UTF-8 continuation bytes look like 10xxxxxx, so only the first byte of each character
    // counts: "É" is C3 89 and adds one.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

// A lone main line shrinks once it no longer fits six characters at full size.
MainLine fittedMain(std::string text) {
  // Measured before the move below empties the text. "BUSY" has 4 characters and stays full size;
  // "NO CHAN" has 7 and shrinks.
  const bool small = characterCount(text) > 6;
  return {std::move(text), small};
}

RenderedScreen render(const IdleScreen& s) {
  Wording hint = talkHint(s.talkMode, s.pttLabel);
  return {s.tuned.label,
          securityFlag(s.tuned),
          MainWithSub{channelFreqText(s.tuned), s.callsign},
          std::move(hint.text),
          PanelClass::None,
          std::move(hint.shorter)};
}

RenderedScreen render(const RxScreen& s) {
  // In an emergency the EMER flag takes the security flag's place, so the lock state is not shown.
  return {s.tuned.label, s.emergency ? emerFlag() : securityFlag(s.tuned),
          MainWithSub{"RX", s.speaker}, channelFreqText(s.tuned),
          s.emergency ? PanelClass::Emergency : PanelClass::None};
}

RenderedScreen render(const TxScreen& s) {
  RenderedScreen screen{s.tuned.label, s.emergency ? emerFlag() : securityFlag(s.tuned),
                        MainWithSub{"TX", formatTxTime(s.elapsedSeconds)}};
  // The countdown outranks the stop hint. At 42.7 s totRemaining gives 45 - 42, so the foot reads
  // "TOT 3"; from 45 s on it stays at "TOT 0".
  if (const auto tot = totRemaining(s.elapsedSeconds)) {
    screen.foot = "TOT " + std::to_string(*tot);
    screen.panelClass = PanelClass::Warning;
  } else if (auto hint = stopHint(s.talkMode, s.pttLabel)) {
    screen.foot = std::move(hint->text);
    screen.footShorter = std::move(hint->shorter);
  } else {
    // Held to talk: no hint is needed to stop, so the foot says where the radio talks.
    screen.foot = channelFreqText(s.tuned);
  }
  return screen;
}

RenderedScreen render(const DeniedScreen& s) {
  return {s.tuned.label, securityFlag(s.tuned), fittedMain(deniedText(s.reason)),
          channelFreqText(s.tuned), PanelClass::Flashing};
}

// formatEntry gives seven characters, "146" as "146.---", which fittedMain would shrink, so the
// normal size is fixed here. The error is tested for presence: even an empty one replaces the key
// help and flashes.
RenderedScreen render(const EntryScreen& s) {
  return {"ENTER",
          {},
          MainLine{formatEntry(s.digits), false},
          s.error ? *s.error : "# SEND  * CLR",
          s.error ? PanelClass::Flashing : PanelClass::None};
}

RenderedScreen render(const MenuScreen& s) {
  return {"MENU", {}, menuRows(s.menu), "", PanelClass::None};
}

RenderedScreen render(const EmergencyScreen& s) {
  return {s.tuned.label, emerFlag(), MainWithSub{"EMER", s.cadNotified ? "DISPATCH" : "LOCAL"},
          s.callsign, PanelClass::Emergency};
}

RenderedScreen render(const NoMicScreen& s) {
  return {s.tuned.label, securityFlag(s.tuned), MainWithSub{"NO MIC", "RX ONLY"}, s.callsign,
          PanelClass::Warning};
}

RenderedScreen render(const PairingScreen& s) {
  if (s.code) return {"PAIR", {}, MainLine{*s.code, true}, "APPROVE IN BROWSER", PanelClass::None};
  return {"PAIR",
          {},
          MainWithSub{"PAIRING", "OPENING BROWSER"},
          s.requested ? "RETRYING" : "CLICK TO RETRY",
          PanelClass::None};
}

RenderedScreen render(const LinkingScreen& s) {
  auto text = linkingText(s.phase);
  return {"LINK", {}, MainLine{std::move(text.main), true}, std::move(text.foot), PanelClass::None};
}

RenderedScreen render(const BlockedScreen& s) {
  auto text = blockedText(s.reason);
  return {"TX", {}, fittedMain(std::move(text.main)), std::move(text.foot), PanelClass::Flashing};
}

RenderedScreen render(const OfflineScreen& s) {
  // The frequency is tested for presence, so a stored 0 is still formatted; only an absent one
  // leaves the foot empty.
  return {"LINK",
          {},
          MainWithSub{"NO SVC", "RETRYING"},
          s.lastFreqKhz ? formatFrequency(*s.lastFreqKhz) : "",
          PanelClass::Offline};
}

RenderedScreen render(const UpdateScreen& s) {
  auto text = updateText(s.version, s.autoInstall);
  return {"SYS", {}, MainLine{std::move(text.main), true}, std::move(text.foot), PanelClass::None};
}

}  // namespace

// A kind added to ScreenState without a render overload fails to compile here.
RenderedScreen renderScreen(const ScreenState& state) {
  return std::visit([](const auto& s) { return render(s); }, state);
}

std::vector<MenuRow> menuRows(const MenuRecord& menu) {
  std::vector<MenuRow> rows;
  for (const auto row : MENU_ROWS) {
    // A selected name outside MENU_ROWS matches no row, so none is marked.
    const bool selected = row == menu.selected;
    rows.push_back(
        {selected ? ">" : " ", std::string(menuKey(row)), menuValue(menu, row), selected});
  }
  return rows;
}

std::string_view panelClassName(PanelClass panelClass) {
  switch (panelClass) {
    case PanelClass::None:
      return "";
    case PanelClass::Flashing:
      return "is-flashing";
    case PanelClass::Warning:
      return "is-warning";
    case PanelClass::Emergency:
      return "is-emergency";
    case PanelClass::Offline:
      return "is-offline";
  }
  return "";
}

}  // namespace kestrel::panel
