// renderScreen: turns a ScreenState into the five things the LCD draws — the top line's tag
// and flag, the body, the foot and the panel modifier. Pure; the widget only paints this.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "panel/ui/screen/screen_format.h"
#include "panel/ui/screen/screen_state.h"

namespace kestrel::panel {

// A main line alone; `small` selects the smaller main size.
struct MainLine {
  std::string text;
  bool small = false;
  bool operator==(const MainLine&) const = default;
};

// A main line (always the normal size) over a smaller sub line.
struct MainWithSub {
  std::string main;
  std::string sub;
  bool operator==(const MainWithSub&) const = default;
};

// One row of the LCD menu: mark (">" when selected, else a blank), key, value.
struct MenuRow {
  std::string mark;
  std::string key;
  std::string value;
  bool selected = false;
  bool operator==(const MenuRow&) const = default;
};

using LcdBody = std::variant<MainLine, MainWithSub, std::vector<MenuRow>>;

enum class PanelClass { None, Flashing, Warning, Emergency, Offline };

struct RenderedScreen {
  std::string tag;
  LcdFlag flag;
  LcdBody body;
  std::string foot;
  PanelClass panelClass = PanelClass::None;
  // Shorter wordings of the foot, best first, for when it does not fit the LCD's width.
  std::vector<std::string> footShorter;
  bool operator==(const RenderedScreen&) const = default;
};

RenderedScreen renderScreen(const ScreenState& state);

// One row per MENU_ROWS entry, in that order, whichever row is selected.
std::vector<MenuRow> menuRows(const MenuRecord& menu);

// "is-flashing", "is-warning", "is-emergency", "is-offline"; empty for none.
std::string_view panelClassName(PanelClass panelClass);

}  // namespace kestrel::panel
