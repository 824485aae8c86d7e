/*
 * Hands the whole clip to libmpg123 in one call, then drains decoded floats block by block and
 * averages the channels into one. The clip keeps its own sample rate, which is returned with the
 * samples and not converted here. Library errors and clips without a single sample come back as
 * failures.
 */
#include "panel/engine/output/mp3_decoder.h"

#include <mpg123.h>

#include <memory>
#include <mutex>
#include <string>

namespace kestrel::panel::engine {
namespace {

// Lets the early returns below release the decoder without cleanup of their own.
struct HandleDeleter {
  void operator()(mpg123_handle* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
  }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// With a handle, the text is the handle's own last error and the code is ignored; without one, the
// code is all there is.
std::string mpgError(std::string_view what, mpg123_handle* handle, int code) {
  return std::string(what) + ": " +
         (handle ? mpg123_strerror(handle) : mpg123_plain_strerror(code));
}

}  // namespace

Result<DecodedClip> decodeMp3(std::span<const uint8_t> bytes) {
  // Older libmpg123 needs this once per process; newer ones ignore it.
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });

  int error = MPG123_OK;
  Handle handle(mpg123_new(nullptr, &error));
  if (!handle) return fail(mpgError("mp3 decoder unavailable", nullptr, error));
  mpg123_handle* mh = handle.get();
  mpg123_param(mh, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
  // Clears the accepted output formats, so that just the float ones added next remain and block
  // can be read as floats.
  mpg123_format_none(mh);
  for (long rate : {32000L, 44100L, 48000L}) {
    mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  }
  if (mpg123_open_feed(mh) != MPG123_OK) return fail(mpgError("mp3 feed failed", mh, 0));

  DecodedClip clip;
  std::vector<float> block(8192);
  const unsigned char* in = bytes.data();
  size_t inSize = bytes.size();
  for (;;) {
    size_t done = 0;
    const int result = mpg123_decode(mh, in, inSize, reinterpret_cast<unsigned char*>(block.data()),
                                     block.size() * sizeof(float), &done);
    in = nullptr;  // everything was fed on the first call
    inSize = 0;
    // Announced ahead of the first samples. Until then channels is 0 and the averaging is skipped.
    if (result == MPG123_NEW_FORMAT) {
      int encoding = 0;
      mpg123_getformat(mh, &clip.sampleRate, &clip.channels, &encoding);
    }
    const size_t samples = done / sizeof(float);
    if (clip.channels > 0) {
      const size_t channels = size_t(clip.channels);
      // Takes whole frames only: a full stereo block of 8192 floats yields 4096 mono samples.
      for (size_t i = 0; i + channels <= samples; i += channels) {
        float sum = 0;
        for (size_t c = 0; c < channels; ++c) sum += block[i + c];
        clip.mono.push_back(sum / float(channels));
      }
    }
    // With no input left to give, a request for more means the end. Tested after the samples are
    // stored, so the last block is kept.
    if (result == MPG123_NEED_MORE || result == MPG123_DONE) break;
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
      return fail(mpgError("mp3 decoding failed", mh, result));
    }
  }
  if (clip.mono.empty()) return fail("mp3 clip holds no audio");
  return clip;
}

}  // namespace kestrel::panel::engine
