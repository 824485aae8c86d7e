// The panel's view of PTT bindings: the built-in catalog for running without the shell,
// equality, the LCD's label, and the JSON the shell speaks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "seam/command_channel.h"

namespace kestrel::panel {

using Json = shell::Json;

enum class BindingKind { Key, Mouse };

struct Binding {
  BindingKind kind = BindingKind::Key;
  // Absent when the shell sent something that is not a number.
  std::optional<int64_t> code;

  bool operator==(const Binding&) const = default;
};

struct PttCatalogEntry {
  Binding binding;
  std::string label;
};

// For labels and menu cycling when the shell offers no catalog. Its key codes are Windows
// virtual-key numbers, not the shell's key codes: the shell refuses them, which the panel
// ignores.
extern const std::vector<PttCatalogEntry> DEFAULT_PTT_CATALOG;

// Two absent bindings are equal; otherwise kind and code must both match.
bool bindingsEqual(const std::optional<Binding>& a, const std::optional<Binding>& b);

// "NOT SET", the first matching catalog label, "MOUSE{code + 3}" or "KEY 0x{CODE}".
std::string bindingLabel(const std::optional<Binding>& binding,
                         const std::vector<PttCatalogEntry>& catalog = DEFAULT_PTT_CATALOG);

Json bindingToJson(const Binding& binding);
// std::nullopt for null or for anything that is not a key or mouse binding.
std::optional<Binding> bindingFromJson(const Json& value);
// The entries of a catalog result that read as {binding, label}.
std::vector<PttCatalogEntry> catalogFromJson(const Json& value);

}  // namespace kestrel::panel
