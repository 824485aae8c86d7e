// The user's per-application files: where the configuration directory is, and writing a
// small file so that a crash or a full disk never leaves a torn one behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace kestrel::shell {

// The directory under which each application keeps its own configuration directory
// (Linux: $XDG_CONFIG_HOME, else ~/.config); none when the home directory is unknown.
std::optional<std::filesystem::path> user_config_directory();

// Replaces `path` with `bytes` in one step: the new content is written and flushed to a
// temporary file beside it, then renamed over it, and the rename is flushed to the directory.
// Readers see the old file or the new one.
Result<void> replace_file_atomically(const std::filesystem::path& path, const std::string& bytes);

// The whole content of `path` when it is a regular file of at most `maxBytes`; none for
// anything else (missing, unreadable, a directory, a FIFO or device, larger). Never blocks on
// what it finds there and never throws.
std::optional<std::string> read_small_regular_file(const std::filesystem::path& path,
                                                   size_t maxBytes);

}  // namespace kestrel::shell
