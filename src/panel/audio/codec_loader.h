// loadCodec: hands out the codec library, loading it on the first call only. A failure is
// remembered too: every later call fails the same way, with no second attempt.
#pragma once

#include <functional>
#include <optional>

#include "common/completion.h"
#include "panel/audio/opus_codec.h"
#include "panel/platform/timers.h"

namespace kestrel::panel {

struct CodecLoaderOptions {
  // Where completions run, later on the UI loop.
  Timers* timers = nullptr;
  // How the library is obtained: the linked libopus, checked.
  std::function<Result<CodecLibrary>()> load = nullptr;
};

// Checks that the linked libopus answers for one channel.
Result<CodecLibrary> loadLinkedOpus();

class CodecLoader {
 public:
  explicit CodecLoader(CodecLoaderOptions options = {});

  void loadCodec(Completion<CodecLibrary> done);

 private:
  CodecLoaderOptions opts_;
  std::optional<Result<CodecLibrary>> outcome_;
};

}  // namespace kestrel::panel
