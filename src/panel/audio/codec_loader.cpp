/*
 * Runs the configured load function once, keeps its Result in outcome_ and gives each caller a
 * copy, through a zero-delay timer when timers are set.
 */
#include "panel/audio/codec_loader.h"

namespace kestrel::panel {

Result<CodecLibrary> loadLinkedOpus() {
  CodecLibrary lib = linkedOpus();
  if (lib->encoderGetSize(CHANNELS) <= 0 || lib->decoderGetSize(CHANNELS) <= 0) {
    return fail("libopus offers no mono encoder or decoder");
  }
  return lib;
}

CodecLoader::CodecLoader(CodecLoaderOptions options) : opts_(std::move(options)) {
  if (!opts_.load) opts_.load = loadLinkedOpus;
}

void CodecLoader::loadCodec(Completion<CodecLibrary> done) {
  if (!outcome_) outcome_ = opts_.load();
  if (!opts_.timers) {
    done(*outcome_);
    return;
  }
  // Capturing the outcome by value leaves the callback independent of this loader.
  opts_.timers->setTimeout(0, [done = std::move(done), outcome = *outcome_] { done(outcome); });
}

}  // namespace kestrel::panel
