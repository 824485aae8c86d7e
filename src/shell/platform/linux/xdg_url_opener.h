// The Linux desktop's opener: "xdg-open <url>", started detached.
#pragma once

#include "shell/platform/url_opener.h"

namespace kestrel::shell {

class XdgUrlOpener : public UrlOpener {
 public:
  struct Options {
    // Looked up on PATH like any desktop program.
    std::string program = "xdg-open";
  };

  XdgUrlOpener() = default;
  explicit XdgUrlOpener(Options options) : options_(std::move(options)) {}

  // The address is the only argument: xdg-open takes no "--", and callers let through only
  // addresses that begin with "http", which no option does.
  Result<void> open(const std::string& url) override;

 private:
  Options options_;
};

}  // namespace kestrel::shell
