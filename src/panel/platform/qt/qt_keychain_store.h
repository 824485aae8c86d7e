// The OS credential store (Secret Service on Linux, Keychain on macOS) through QtKeychain, as a
// key-value store. Values live only there: never in a file of ours, never in a log.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/platform/key_value_store.h"

namespace kestrel::panel {

// Reads answer from a cache filled when the store is opened (and by every write), so a read
// never waits. Writes and removals update the cache at once and reach the credential store in
// order, in the background; a failure there is not reported (the value then lives until the
// process ends).
class QtKeychainStore : public KeyValueStore {
 public:
  // Opens the store for `service`, reading each of `keys` once. None when the credential store
  // does not answer those reads (no Secret Service, locked and refused, ...) within
  // `timeoutMs`. Runs the event loop while it waits (user input excluded).
  static std::shared_ptr<QtKeychainStore> open(const std::string& service,
                                               const std::vector<std::string>& keys,
                                               int timeoutMs = 5000);
  // Waits a little for writes still on their way.
  ~QtKeychainStore() override;

  Result<std::optional<std::string>> getItem(const std::string& key) override;
  Result<void> setItem(const std::string& key, const std::string& value) override;
  Result<void> removeItem(const std::string& key) override;

  // Runs the event loop until every write started so far has finished (or `timeoutMs`).
  bool flush(int timeoutMs = 5000);

 private:
  struct Pending {
    int jobs = 0;
  };

  QtKeychainStore(std::string service, int timeoutMs);

  std::string service_;
  int timeoutMs_;
  std::map<std::string, std::optional<std::string>> cache_;
  std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

}  // namespace kestrel::panel
