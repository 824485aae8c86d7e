// The talk mode of the global push-to-talk key ("toggle", "hold", "tap-or-hold"), kept in a
// small settings file beside the window's position so it survives restarts. The panel
// keys the radio by it; the tray and the session bus choose it.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "seam/talk_mode.h"

namespace kestrel::shell {

inline constexpr const char* kSettingsFileName = "settings.json";

// The settings file's text: {"talk_mode":"hold"}. Anything unreadable, a missing or
// unknown mode included, reads as "toggle", the mode the radio always had.
TalkMode parse_talk_mode_settings(std::string_view text);
std::string format_talk_mode_settings(TalkMode mode);

class TalkModeSetting {
 public:
  // Reads `file` once; none: nowhere to keep it (the mode lasts until exit).
  explicit TalkModeSetting(std::optional<std::filesystem::path> file);

  TalkMode mode() const;
  // Keeps `mode` and tells the listeners when it differs. A file that cannot be written
  // is reported; the mode still applies until exit.
  Result<void> set(TalkMode mode);
  // Called after each change, on the thread that made it.
  void onChanged(std::function<void(TalkMode)> listener);

 private:
  std::optional<std::filesystem::path> file_;
  mutable std::mutex mutex_;
  TalkMode mode_ = TalkMode::Toggle;
  std::vector<std::function<void(TalkMode)>> listeners_;
};

}  // namespace kestrel::shell
