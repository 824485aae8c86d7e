// A persistent store of string values under string keys, as the device token needs one.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"

namespace kestrel::panel {

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  // The value under `key`, none when there is none, or the reason reading failed.
  virtual Result<std::optional<std::string>> getItem(const std::string& key) = 0;
  virtual Result<void> setItem(const std::string& key, const std::string& value) = 0;
  virtual Result<void> removeItem(const std::string& key) = 0;
};

}  // namespace kestrel::panel
