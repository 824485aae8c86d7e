/*
 * Compares PTT bindings, words them for the LCD and converts them to and from JSON. A label comes
 * from the first equal catalog entry, or is built from the code when none matches. Reading rejects
 * a binding whose kind is unusable, but keeps one whose code is unusable and leaves that code
 * absent; catalogFromJson applies the same reading to each entry.
 */
#include "panel/ui/shell_bridge/ptt_binding.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kestrel::panel {

const std::vector<PttCatalogEntry> DEFAULT_PTT_CATALOG = {
    {{BindingKind::Key, 84}, "T"},       {{BindingKind::Mouse, 1}, "MOUSE4"},
    {{BindingKind::Mouse, 2}, "MOUSE5"}, {{BindingKind::Key, 192}, "` (TILDE)"},
    {{BindingKind::Key, 20}, "CAPS"},    {{BindingKind::Key, 45}, "INSERT"},
    {{BindingKind::Key, 220}, "\\"},
};

bool bindingsEqual(const std::optional<Binding>& a, const std::optional<Binding>& b) {
  if (!a || !b) return !a && !b;
  // Codes are compared as optionals, so two bindings of one kind that both lack a code are equal.
  return a->kind == b->kind && a->code == b->code;
}

std::string bindingLabel(const std::optional<Binding>& binding,
                         const std::vector<PttCatalogEntry>& catalog) {
  if (!binding) return "NOT SET";
  for (const PttCatalogEntry& entry : catalog) {
    if (bindingsEqual(entry.binding, binding)) return entry.label;
  }
  if (!binding->code) return "NOT SET";
  const int64_t code = *binding->code;
  // Continues the built-in catalog's numbering, where code 1 is MOUSE4.
  if (binding->kind == BindingKind::Mouse) return "MOUSE" + std::to_string(code + 3);
  // Upper-case hexadecimal without leading zeros, as a number's own text would give it.
  const uint64_t magnitude =
      code < 0 ? 0 - static_cast<uint64_t>(code) : static_cast<uint64_t>(code);
  // Holds at most a sign, 16 digits and the terminator. Code 160 reads "KEY 0xA0" and -26 reads
  // "KEY 0x-1A".
  char hex[24];
  std::snprintf(hex, sizeof hex, "%s%llX", code < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude));
  return std::string("KEY 0x") + hex;
}

Json bindingToJson(const Binding& binding) {
  Json json = Json::object();
  json["kind"] = binding.kind == BindingKind::Mouse ? "mouse" : "key";
  if (binding.code) json["code"] = *binding.code;
  return json;
}

std::optional<Binding> bindingFromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return std::nullopt;
  Binding binding;
  if (*kind == "key") {
    binding.kind = BindingKind::Key;
  } else if (*kind == "mouse") {
    binding.kind = BindingKind::Mouse;
  } else {
    return std::nullopt;
  }
  auto code = value.find("code");
  if (code == value.end()) return binding;
  // Tested first because is_number_integer is true for unsigned values too. Anything above the
  // int64_t maximum leaves the code absent instead of wrapping to a negative.
  if (code->is_number_unsigned()) {
    if (code->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      binding.code = static_cast<int64_t>(code->get<uint64_t>());
    }
  } else if (code->is_number_integer()) {
    binding.code = code->get<int64_t>();
  } else if (code->is_number_float()) {
    const double number = code->get<double>();
    // 84.0 is taken as 84, while 84.5 leaves the code absent. NaN fails the equality and infinity
    // the bound, which lies below 2^63 so the cast cannot overflow.
    if (std::trunc(number) == number && std::fabs(number) < 9.0e18) {
      binding.code = static_cast<int64_t>(number);
    }
  }
  return binding;
}

std::vector<PttCatalogEntry> catalogFromJson(const Json& value) {
  std::vector<PttCatalogEntry> catalog;
  if (!value.is_array()) return catalog;
  for (const Json& item : value) {
    if (!item.is_object()) continue;
    auto binding = item.find("binding");
    auto label = item.find("label");
    if (binding == item.end() || label == item.end() || !label->is_string()) continue;
    auto read = bindingFromJson(*binding);
    // One unreadable entry is dropped without losing the others.
    if (!read) continue;
    catalog.push_back({*read, label->get<std::string>()});
  }
  return catalog;
}

}  // namespace kestrel::panel
