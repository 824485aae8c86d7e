/*
 * Lists PortAudio's devices once, at creation, and opens streams on them that carry mono audio to
 * or from a sink. create() starts the library and fills devices_, which find() later searches by
 * id or for the default. PortAudio then drives each PaStreamHandle through its callback, which
 * converts between the device's interleaved samples and the sink's mono ones. A stream that
 * finishes without being stopped is marked failed and raises the backend's event. Streams must be
 * destroyed before the backend, whose destructor shuts the library down.
 */
#include "panel/engine/backends/portaudio_backend.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>

namespace kestrel::panel::engine {
namespace {

// Frames of mono audio the callbacks convert at a time.
constexpr size_t kScratchFrames = 4096;

void silentAlsa(const char*, int, const char*, int, const char*, ...) {}
void silentJack(const char*) {}

// ALSA and JACK print every device they fail to probe straight to the console. PortAudio
// probes them all at start-up, so without this a machine without sound prints a screenful.
void silenceProbing() {
  snd_lib_error_set_handler(silentAlsa);
  using SetHandler = void (*)(void (*)(const char*));
  for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
    // Looked up among the libraries already loaded, so this code needs no link to JACK; where a
    // function is absent dlsym gives null and it is passed over.
    if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, name))) set(silentJack);
  }
}

// Some of ALSA's plugins print to the console themselves, past any handler (the JACK PCM
// warns about a long client name each time it is probed): standard error goes nowhere while
// PortAudio probes, once, at start-up.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Both descriptors are needed, one to send the text away and one to put standard error back;
    // lacking either, standard error stays as it is.
    if (saved_ < 0 || null < 0) {
      if (null >= 0) close(null);
      return;
    }
    // Text buffered so far still goes to the real standard error. The destructor flushes again
    // before restoring, so that what probing left in the buffer goes to /dev/null.
    fflush(stderr);
    dup2(null, STDERR_FILENO);
    close(null);
    quiet_ = true;
  }
  ~QuietStderr() {
    if (quiet_) {
      fflush(stderr);
      dup2(saved_, STDERR_FILENO);
    }
    if (saved_ >= 0) close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
  bool quiet_ = false;
};

std::string paError(std::string_view what, PaError error) {
  return std::string(what) + ": " + Pa_GetErrorText(error);
}

class PaStreamHandle : public DeviceStream {
 public:
  ~PaStreamHandle() override {
    if (!stream_) return;
    // Set before the stop, because stopping also leads to finished(), which would otherwise report
    // a lost device.
    stopping_ = true;
    Pa_StopStream(stream_);  // returns once the callback has finished for good
    Pa_CloseStream(stream_);
  }

  bool failed() const override { return failed_.load(); }

  double latencySeconds() const override {
    const PaStreamInfo* info = stream_ ? Pa_GetStreamInfo(stream_) : nullptr;
    if (!info) return 0.0;
    return input_ ? info->inputLatency : info->outputLatency;
  }

  static Result<std::unique_ptr<DeviceStream>> open(int device, int channels, bool input,
                                                    RenderSink* render, CaptureSink* capture,
                                                    std::function<void()> onFailed) {
    // The handle is on the heap before the stream opens because PortAudio keeps its address for
    // the callbacks; moving the unique_ptr later leaves that address unchanged.
    std::unique_ptr<PaStreamHandle> handle(new PaStreamHandle(channels, input, render, capture));
    handle->onFailed_ = std::move(onFailed);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = channels;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    const char* what = input ? "audio input failed to open" : "audio output failed to open";
    // With the block size unspecified, the frame count may differ from one callback to the next,
    // so callback() assumes no fixed size.
    PaError error = Pa_OpenStream(
        &handle->stream_, input ? &params : nullptr, input ? nullptr : &params, kSampleRate,
        paFramesPerBufferUnspecified, paNoFlag, &PaStreamHandle::callback, handle.get());
    if (error != paNoError) {
      // Keeps the destructor from stopping and closing a stream that never opened.
      handle->stream_ = nullptr;
      return fail(paError(what, error));
    }
    // A stream that ends without being stopped lost its device.
    Pa_SetStreamFinishedCallback(handle->stream_, &PaStreamHandle::finished);
    error = Pa_StartStream(handle->stream_);
    // The stream is open by now, so the handle's destructor closes it on this way out.
    if (error != paNoError) return fail(paError(what, error));
    return std::unique_ptr<DeviceStream>(std::move(handle));
  }

 private:
  PaStreamHandle(int channels, bool input, RenderSink* render, CaptureSink* capture)
      : channels_(channels),
        input_(input),
        render_(render),
        capture_(capture),
        scratch_(kScratchFrames) {}

  // Works through the block in pieces no longer than scratch_, so the buffer never has to grow on
  // the audio thread: 10000 frames go as 4096, 4096 and 1808.
  static int callback(const void* in, void* out, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<PaStreamHandle*>(user);
    size_t left = frames;
    size_t done = 0;
    while (left > 0) {
      const size_t n = std::min(left, kScratchFrames);
      float* mono = self->scratch_.data();
      if (self->input_) {
        const float* src = static_cast<const float*>(in) + done * size_t(self->channels_);
        if (in) {
          for (size_t i = 0; i < n; ++i) mono[i] = src[i * size_t(self->channels_)];
        } else {
          // PortAudio may pass no input buffer. The sink then gets silence of the same length, so
          // its count of frames keeps pace with the device.
          std::fill_n(mono, n, 0.0f);
        }
        self->capture_->capture(mono, n);
      } else {
        self->render_->render(mono, n);
        // The offset counts interleaved samples, not frames: with done at 4096 on a stereo output,
        // writing goes on at sample 8192. Each mono sample is then copied to every channel of its
        // frame.
        float* dst = static_cast<float*>(out) + done * size_t(self->channels_);
        for (size_t i = 0; i < n; ++i) {
          for (int c = 0; c < self->channels_; ++c)
            dst[i * size_t(self->channels_) + size_t(c)] = mono[i];
        }
      }
      done += n;
      left -= n;
    }
    return paContinue;
  }

  static void finished(void* user) {
    auto* self = static_cast<PaStreamHandle*>(user);
    if (self->stopping_) return;
    // Set before the hook runs, so whoever the event wakes already finds failed() true.
    self->failed_ = true;
    if (self->onFailed_) self->onFailed_();
  }

  PaStream* stream_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> failed_{false};
  std::function<void()> onFailed_;
  int channels_;
  bool input_;
  RenderSink* render_;
  CaptureSink* capture_;
  std::vector<float> scratch_;
};

}  // namespace

Result<std::unique_ptr<PortAudioBackend>> PortAudioBackend::create() {
  silenceProbing();
  PaError initialised;
  {
    // Covers the initialising call only; standard error is back before any failure is reported.
    QuietStderr quiet;
    initialised = Pa_Initialize();
  }
  // No backend exists yet on this path, so Pa_Terminate is not called for a start that failed.
  if (initialised != paNoError) return fail(paError("audio devices unavailable", initialised));
  std::unique_ptr<PortAudioBackend> backend(new PortAudioBackend());
  const int count = Pa_GetDeviceCount();
  std::map<std::string, int> seen;
  for (int i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (!info) continue;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    std::string id = std::string(api ? api->name : "audio") + ":" + info->name;
    // Two devices of the same name keep their order as a suffix.
    if (int n = seen[id]++; n > 0) {
      // n is how many came before with this id: the first device has n = 0 and no suffix, the
      // second has n = 1 and gets "#2", the third "#3".
      id += '#';
      id += std::to_string(n + 1);
    }
    // Keeps PortAudio's own index, since a skipped entry makes the position in devices_ fall
    // behind it.
    backend->devices_.push_back(
        Device{i, DeviceInfo{id, info->name}, info->maxInputChannels, info->maxOutputChannels});
  }
  backend->defaultInput_ = Pa_GetDefaultInputDevice();
  backend->defaultOutput_ = Pa_GetDefaultOutputDevice();
  return backend;
}

PortAudioBackend::~PortAudioBackend() {
  Pa_Terminate();
}

std::vector<DeviceInfo> PortAudioBackend::outputs() {
  std::vector<DeviceInfo> list;
  for (const Device& d : devices_) {
    if (d.maxOutputs > 0) list.push_back(d.info);
  }
  return list;
}

std::vector<DeviceInfo> PortAudioBackend::inputs() {
  std::vector<DeviceInfo> list;
  for (const Device& d : devices_) {
    if (d.maxInputs > 0) list.push_back(d.info);
  }
  return list;
}

// An empty id asks for the default device, any other must match exactly. Devices without channels
// in the wanted direction are passed over first, so an id that exists only as an output is not
// found as an input. Without a default device PortAudio gives a negative index, which equals no
// entry's, and the result is null. The pointer leads into devices_.
const PortAudioBackend::Device* PortAudioBackend::find(const std::string& id, bool input) const {
  for (const Device& d : devices_) {
    if ((input ? d.maxInputs : d.maxOutputs) <= 0) continue;
    if (id.empty() ? d.index == (input ? defaultInput_ : defaultOutput_) : d.info.deviceId == id) {
      return &d;
    }
  }
  return nullptr;
}

Result<std::unique_ptr<DeviceStream>> PortAudioBackend::openOutput(const std::string& deviceId,
                                                                   RenderSink& sink) {
  const Device* device = find(deviceId, false);
  if (!device) return fail(deviceId.empty() ? "no audio output" : "audio output device not found");
  // Opens two channels at most: a device with eight gets the sound on two, a mono one on its
  // single channel.
  return PaStreamHandle::open(device->index, std::min(device->maxOutputs, 2), false, &sink, nullptr,
                              [this] { raiseEvent(); });
}

Result<std::unique_ptr<DeviceStream>> PortAudioBackend::openInput(const std::string& deviceId,
                                                                  CaptureSink& sink) {
  const Device* device = find(deviceId, true);
  if (!device) return fail(deviceId.empty() ? "no audio input" : "audio input device not found");
  return PaStreamHandle::open(device->index, 1, true, nullptr, &sink, [this] { raiseEvent(); });
}

}  // namespace kestrel::panel::engine
