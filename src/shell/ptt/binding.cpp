/*
 * Converts a push-to-talk binding between JSON, the struct and one 64-bit word, and checks its
 * range. Reading JSON tests only the types and that the code fits 32 bits, so a caller that needs
 * a key or button that can be bound must also call validate_binding. Unpacking does not check the
 * code's range either. Bad input comes back as a reason in the Result, with each value's type
 * tested before it is read.
 */
#include "shell/ptt/binding.h"

#include <limits>
#include <string>

#include "shell/core/command_table.h"

namespace kestrel::shell {
namespace {

constexpr uint64_t kTagNone = 0;
constexpr uint64_t kTagKey = 1;
constexpr uint64_t kTagMouse = 2;

const char* kindName(BindingKind kind) {
  return kind == BindingKind::Mouse ? "mouse" : "key";
}

Result<BindingKind> readKind(const Json& value) {
  if (!value.is_string()) return fail("kind: expected a string, got " + json_type_phrase(value));
  const auto& text = value.get_ref<const std::string&>();
  if (text == "key") return BindingKind::Key;
  if (text == "mouse") return BindingKind::Mouse;
  return fail("kind: unknown kind \"" + text + "\", expected \"key\" or \"mouse\"");
}

Result<uint32_t> readCode(const Json& value) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  if (value.is_number_unsigned() && value.get<uint64_t>() <= kMax) {
    return static_cast<uint32_t>(value.get<uint64_t>());
  }
  // The JSON value may hold a non-negative number as a signed integer, which the branch above does
  // not take. Signed 17 gives 17; -1, 4294967296 and 17.0 all fall through to the error.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    const int64_t code = value.get<int64_t>();
    if (code >= 0 && static_cast<uint64_t>(code) <= kMax) return static_cast<uint32_t>(code);
  }
  // A number is shown as written; anything else only by its type.
  std::string got = value.is_number() ? value.dump() : json_type_phrase(value);
  return fail("code: expected an integer from 0 to 4294967295, got " + got);
}

Result<Binding> readBinding(const Json& kind, const Json& code) {
  auto k = readKind(kind);
  if (!k) return fail(k.error());
  auto c = readCode(code);
  if (!c) return fail(c.error());
  return Binding{k.value(), c.value()};
}

}  // namespace

Result<void> validate_binding(const Binding& binding) {
  if (binding.kind == BindingKind::Key) {
    if (binding.code > 127)
      return fail("key code " + std::to_string(binding.code) + " is out of range");
    return {};
  }
  if (binding.code != 1 && binding.code != 2) {
    return fail("mouse button " + std::to_string(binding.code) +
                " is not bindable; only 1 (button 4) and 2 (button 5) are");
  }
  return {};
}

uint64_t pack_binding(const std::optional<Binding>& binding) {
  // No binding packs to the word 0. Key code 0 is a real key and packs to 0x1'0000'0000, so the
  // tag alone tells the two apart.
  if (!binding) return kTagNone << 32;
  const uint64_t tag = binding->kind == BindingKind::Mouse ? kTagMouse : kTagKey;
  // Mouse code 2 gives 0x2'0000'0002. The code is 32 bits wide and so cannot spill into the tag.
  return (tag << 32) | binding->code;
}

std::optional<Binding> unpack_binding(uint64_t word) {
  const uint64_t tag = word >> 32;
  const auto code = static_cast<uint32_t>(word & 0xffff'ffffu);
  if (tag == kTagKey) return Binding{BindingKind::Key, code};
  if (tag == kTagMouse) return Binding{BindingKind::Mouse, code};
  return std::nullopt;
}

Json binding_to_json(const std::optional<Binding>& binding) {
  if (!binding) return nullptr;
  Json json = Json::object();
  json["kind"] = kindName(binding->kind);
  json["code"] = binding->code;
  return json;
}

Result<Binding> binding_from_json(const Json& value) {
  if (value.is_array()) {
    // Exactly two elements, so that both indexes below exist and a longer array is refused rather
    // than cut short.
    if (value.size() != 2) {
      return fail("expected a [kind, code] array of 2 elements, got " +
                  std::to_string(value.size()));
    }
    return readBinding(value[0], value[1]);
  }
  if (!value.is_object()) {
    return fail("expected a binding {\"kind\", \"code\"}, got " + json_type_phrase(value));
  }
  auto kind = value.find("kind");
  if (kind == value.end()) return fail("missing member `kind`");
  auto code = value.find("code");
  if (code == value.end()) return fail("missing member `code`");
  return readBinding(*kind, *code);
}

}  // namespace kestrel::shell
