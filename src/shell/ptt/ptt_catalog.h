// The fixed list of suggested PTT bindings, with the labels the panel's menu shows.
#pragma once

#include <string>
#include <vector>

#include "shell/ptt/binding.h"

namespace kestrel::shell {

struct PttCatalogEntry {
  Binding binding;
  std::string label;
};

// The seven entries, in menu order, as a fresh list on every call.
std::vector<PttCatalogEntry> ptt_catalog();

// [{"binding":{…},"label":"T"}, …]
Json ptt_catalog_to_json(const std::vector<PttCatalogEntry>& catalog);

}  // namespace kestrel::shell
