// A key-value store in memory, with switches that make reads or writes fail.
#pragma once

#include <map>

#include "panel/platform/key_value_store.h"

namespace kestrel::panel::testing {

// Keeps items in a public map that a test can fill or inspect directly, past the switches; each
// method checks its switch before touching the map, so a failed write changes nothing.
class MemoryKeyValueStore : public KeyValueStore {
 public:
  Result<std::optional<std::string>> getItem(const std::string& key) override {
    if (failReads) return fail("read failed");
    const auto it = values.find(key);
    // A missing key is a success with no value, distinct from a failed read.
    if (it == values.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Result<void> setItem(const std::string& key, const std::string& value) override {
    if (failWrites) return fail("write failed");
    values[key] = value;
    return {};
  }
  Result<void> removeItem(const std::string& key) override {
    if (failWrites) return fail("remove failed");
    // Erasing an absent key still succeeds.
    values.erase(key);
    return {};
  }

  std::map<std::string, std::string> values;
  bool failReads = false;
  bool failWrites = false;
};

}  // namespace kestrel::panel::testing
