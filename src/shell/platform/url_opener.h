// Hands a web address to the desktop, which opens it in the user's default browser.
#pragma once

#include <string>

#include "common/result.h"

namespace kestrel::shell {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Starts the desktop's opener for `url` and returns once it has started, without waiting
  // for it. Fails with the operating system's error text when it cannot be started.
  virtual Result<void> open(const std::string& url) = 0;
};

}  // namespace kestrel::shell
