#include "shell/ptt/ptt_catalog.h"

namespace kestrel::shell {

std::vector<PttCatalogEntry> ptt_catalog() {
  // macOS virtual key codes of the ANSI layout; the mouse codes are the side buttons.
  return {
      {{BindingKind::Key, 17}, "T"},       {{BindingKind::Mouse, 1}, "MOUSE4"},
      {{BindingKind::Mouse, 2}, "MOUSE5"}, {{BindingKind::Key, 50}, "` (TILDE)"},
      {{BindingKind::Key, 42}, "\\"},      {{BindingKind::Key, 105}, "F13"},
      {{BindingKind::Key, 107}, "F14"},
  };
}

Json ptt_catalog_to_json(const std::vector<PttCatalogEntry>& catalog) {
  Json list = Json::array();
  for (const PttCatalogEntry& entry : catalog) {
    Json item = Json::object();
    item["binding"] = binding_to_json(entry.binding);
    item["label"] = entry.label;
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace kestrel::shell
