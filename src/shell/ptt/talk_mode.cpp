/*
 * Turns the talk mode into JSON text and back, and holds the current one under a mutex. The
 * constructor loads the file once; after that a change goes to memory first, then to the
 * listeners, then to disk, so a failed write leaves the new mode in force.
 */
#include "shell/ptt/talk_mode.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "shell/platform/user_files.h"

namespace kestrel::shell {
namespace {

// A few dozen bytes; anything far larger is not ours.
constexpr size_t kMaxSettingsFileBytes = 64 * 1024;

}  // namespace

TalkMode parse_talk_mode_settings(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which is not an object, so the
  // check below turns it into Toggle.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return TalkMode::Toggle;
  const auto found = json.find("talk_mode");
  if (found == json.end() || !found->is_string()) return TalkMode::Toggle;
  return talk_mode_from_name(found->get<std::string>()).value_or(TalkMode::Toggle);
}

std::string format_talk_mode_settings(TalkMode mode) {
  nlohmann::ordered_json json{{"talk_mode", talk_mode_name(mode)}};
  return json.dump();
}

TalkModeSetting::TalkModeSetting(std::optional<std::filesystem::path> file)
    : file_(std::move(file)) {
  if (!file_) return;
  if (auto text = read_small_regular_file(*file_, kMaxSettingsFileBytes)) {
    mode_ = parse_talk_mode_settings(*text);
  }
}

TalkMode TalkModeSetting::mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

Result<void> TalkModeSetting::set(TalkMode mode) {
  std::vector<std::function<void(TalkMode)>> listeners;
  {
    std::lock_guard lock(mutex_);
    if (mode_ == mode) return {};
    mode_ = mode;
    // Copied so that the listeners run without the lock: one that calls mode() or onChanged()
    // would otherwise block on a mutex its own thread holds.
    listeners = listeners_;
  }
  for (const auto& listener : listeners) listener(mode);
  if (!file_) return fail("no configuration directory");
  std::error_code ignored;  // a directory that cannot be made fails the write below
  std::filesystem::create_directories(file_->parent_path(), ignored);
  return replace_file_atomically(*file_, format_talk_mode_settings(mode));
}

void TalkModeSetting::onChanged(std::function<void(TalkMode)> listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

}  // namespace kestrel::shell
