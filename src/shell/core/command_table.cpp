/*
 * Keeps the shell's commands by name and runs them with checked arguments. `dispatch` finds the
 * handler and gives it a `CommandArgs`, whose typed readers go through `decode` and turn a missing
 * or mistyped key into an error text. An unknown name stays distinct from a failed command: it
 * gives no result at all.
 */
#include "shell/core/command_table.h"

#include <exception>
#include <stdexcept>

namespace kestrel::shell {

std::string json_type_phrase(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "a number";
    default:
      return "an unsupported value";
  }
}

// The pointer refers into the caller's JSON. A key whose value is null is still found, so it is
// reported as invalid, not missing.
const Json* CommandArgs::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(std::string(key));
  return it == args_.end() ? nullptr : &*it;
}

Error CommandArgs::missing(std::string_view key) const {
  return fail("command " + std::string(command_) + " missing required key " + std::string(key));
}

// For example, {"x": "5"} read with `number("x")` in "set_hit_rect" gives: invalid args `x` for
// command `set_hit_rect`: expected a number, got a string.
Error CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
              "`: " + std::string(reason));
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
  return decode<bool>(key, [](const Json& v) -> Result<bool> {
    if (!v.is_boolean()) return fail("expected a boolean, got " + json_type_phrase(v));
    return v.get<bool>();
  });
}

Result<double> CommandArgs::number(std::string_view key) const {
  return decode<double>(key, [](const Json& v) -> Result<double> {
    // Integers pass too: 3 is read as 3.0.
    if (!v.is_number()) return fail("expected a number, got " + json_type_phrase(v));
    return v.get<double>();
  });
}

Result<std::string> CommandArgs::text(std::string_view key) const {
  return decode<std::string>(key, [](const Json& v) -> Result<std::string> {
    if (!v.is_string()) return fail("expected a string, got " + json_type_phrase(v));
    return v.get<std::string>();
  });
}

void CommandTable::add(const std::string& name, CommandHandler handler) {
  // `emplace` leaves an existing entry untouched, so the first handler remains when the second
  // registration throws.
  if (!handlers_.emplace(name, std::move(handler)).second) {
    throw std::logic_error("command " + name + " registered twice");
  }
}

std::optional<Result<Json>> CommandTable::dispatch(const std::string& name,
                                                   const Json& args) const {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return std::nullopt;
  // Failures cross the channel as error texts; nothing may unwind into the caller.
  try {
    // `CommandArgs` only refers to `name` and `args`, so a handler must not keep it beyond this
    // call.
    return it->second(CommandArgs(name, args));
  } catch (const std::exception& e) {
    return Result<Json>(fail(e.what()));
  }
}

}  // namespace kestrel::shell
