// The shell's command table: each module registers its commands at start, and one
// dispatch on the name decodes the arguments and runs the handler.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "seam/command_channel.h"

namespace kestrel::shell {

// The arguments of one invocation. A handler reads them first, in the order its command
// declares them, and returns the first failure before it does anything else.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const Json& args) : command_(command), args_(args) {}

  Result<bool> boolean(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::string> text(std::string_view key) const;

  // `read` gives the value or the reason it cannot be read.
  template <class T, class Reader>
  Result<T> decode(std::string_view key, Reader read) const {
    const Json* value = find(key);
    if (!value) return missing(key);
    Result<T> decoded = read(*value);
    if (!decoded) return invalid(key, decoded.error());
    return decoded;
  }

 private:
  const Json* find(std::string_view key) const;
  // "command {} missing required key {}"
  Error missing(std::string_view key) const;
  // "invalid args `{}` for command `{}`: {}"
  Error invalid(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  const Json& args_;
};

// A handler's success value becomes the result; its error text the rejection.
using CommandHandler = std::function<Result<Json>(const CommandArgs& args)>;

class CommandTable {
 public:
  // Registration happens before the event loop starts; a name can be registered once.
  void add(const std::string& name, CommandHandler handler);

  // Runs the command `name`; std::nullopt when no command has that name. Safe to call from
  // any thread, concurrently, once registration is over.
  std::optional<Result<Json>> dispatch(const std::string& name, const Json& args) const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// How a JSON value is named in a decoding failure ("a string", "null", ...).
std::string json_type_phrase(const Json& value);

}  // namespace kestrel::shell
