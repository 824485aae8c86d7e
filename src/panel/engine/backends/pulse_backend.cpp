#include "panel/engine/backends/pulse_backend.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <optional>

namespace kestrel::panel::engine {
namespace {

constexpr pa_sample_spec kSpec{PA_SAMPLE_FLOAT32NE, kSampleRate, 1};
constexpr size_t kPeriodFrames = kSampleRate / 100;  // 10 ms
constexpr uint32_t kPeriodBytes = kPeriodFrames * sizeof(float);
// A microphone nobody listens to (the transmit gate is closed) is read in blocks of 50 ms.
constexpr uint32_t kRelaxedInputBytes = 5 * kPeriodBytes;

// Holds the main loop's lock: every call into libpulse outside its own callbacks needs it.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// A server that hangs (stopped, swapping, deadlocked) must not hang us: every wait ends by
// this deadline, and the caller fails as for a missing device, leaving the retry to the
// engine's back-off.
constexpr pa_usec_t kServerDeadlineUs = 2 * PA_USEC_PER_SEC;

// Waits, with the lock held, until `done()` or the deadline. The threaded main loop has no
// timed wait, so a timer on the loop itself wakes us when the time is up; it is freed before
// returning, with the lock still held, so it never fires afterwards.
bool waitUntil(pa_threaded_mainloop* loop, const std::function<bool()>& done) {
  if (done()) return true;
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
  struct Deadline {
    pa_threaded_mainloop* loop;
    bool passed = false;
  } deadline{loop};
  timeval when{};
  pa_timeval_add(pa_gettimeofday(&when), kServerDeadlineUs);
  pa_time_event* timer = api->time_new(
      api, &when,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
        auto* d = static_cast<Deadline*>(user);
        d->passed = true;
        pa_threaded_mainloop_signal(d->loop, 0);
      },
      &deadline);
  bool met = false;
  while (!(met = done()) && !deadline.passed) pa_threaded_mainloop_wait(loop);
  if (timer) api->time_free(timer);
  return met;
}

// Waits, with the lock held, until `op` has completed, the connection failed or the
// deadline passed; an operation still running then is cancelled, so its callback never
// reaches the caller's (stack) data afterwards. False when it did not complete.
bool await(pa_threaded_mainloop* loop, pa_operation* op) {
  if (!op) return false;
  const bool completed =
      waitUntil(loop, [op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
  if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
  pa_operation_unref(op);
  return completed;
}

}  // namespace

class PulseBackend::Impl {
 public:
  Impl() : loop_(pa_threaded_mainloop_new()) {}
  ~Impl() {
    if (!loop_) return;
    pa_threaded_mainloop_stop(loop_);
    dropContext();
    pa_threaded_mainloop_free(loop_);
  }

  Result<void> start(const std::string& appName) {
    if (!loop_) return fail("sound server: out of memory");
    appName_ = appName;
    if (pa_threaded_mainloop_start(loop_) < 0) return fail("sound server: no main loop thread");
    LoopLock lock(loop_);
    auto made = connect();
    // A server that took the connection but does not answer (stopped, swapping) is still the
    // desktop's sound server: we wait for it rather than go round it to other devices, whose
    // ALSA plugin would only reach the same server and wait on it for good.
    if (!made && underWay()) return {};
    return made;
  }

  // With the lock held: the server has answered, and the connection stands.
  bool answering() const { return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY; }

  pa_threaded_mainloop* loop() const { return loop_; }

  // With the lock held: the connection, made again when the server went away meanwhile.
  // Two threads may ask at once (a test's thread listing devices, the engine's device thread
  // opening one); the second waits for the first one's connection rather than dropping it.
  Result<pa_context*> context() {
    if (connecting_ && !waitUntil(loop_, [this] { return !connecting_; })) {
      return fail("sound server: no answer");
    }
    if (answering()) return context_;
    connecting_ = true;
    auto made = connect();
    connecting_ = false;
    pa_threaded_mainloop_signal(loop_, 0);
    if (!made) return fail(made.error());
    return context_;
  }

  std::vector<DeviceInfo> list(bool inputs) {
    LoopLock lock(loop_);
    auto ctx = context();
    if (!ctx) return {};
    Listing listing{this, {}};
    pa_operation* op = inputs
                           ? pa_context_get_source_info_list(ctx.value(), &Impl::onSource, &listing)
                           : pa_context_get_sink_info_list(ctx.value(), &Impl::onSink, &listing);
    if (!await(loop_, op)) return {};  // half a list would look like devices that went
    return listing.devices;
  }

  // With the lock held: the source to record from when the default is asked for. A monitor
  // of a sink is no microphone, even when the server makes it the default because no
  // microphone is left: then the first real source, or none.
  // Fails when the server does not answer in time.
  Result<std::optional<std::string>> defaultMicrophone(pa_context* ctx) {
    ServerDefault server{this, {}};
    Listing listing{this, {}};
    if (!await(loop_, pa_context_get_server_info(ctx, &Impl::onServerInfo, &server)) ||
        !await(loop_, pa_context_get_source_info_list(ctx, &Impl::onSource, &listing))) {
      return fail("sound server: no answer");
    }
    for (const DeviceInfo& d : listing.devices) {
      if (d.deviceId == server.source)
        return std::optional<std::string>(std::string());  // the default is a microphone
    }
    if (listing.devices.empty()) return std::optional<std::string>();
    return std::optional<std::string>(listing.devices.front().deviceId);
  }

  pa_context* currentContext() const { return context_; }

  // With the lock held: leaves the server; its streams fail.
  void dropConnection() { dropContext(); }

  std::function<void()> onEvent;

 private:
  struct ServerDefault {
    Impl* self;
    std::string source;
  };
  static void onServerInfo(pa_context*, const pa_server_info* info, void* user) {
    auto* server = static_cast<ServerDefault*>(user);
    if (info && info->default_source_name) server->source = info->default_source_name;
    pa_threaded_mainloop_signal(server->self->loop_, 0);
  }

  struct Listing {
    Impl* self;
    std::vector<DeviceInfo> devices;
  };

  // With the lock held: a connection to the server that has answered, by the deadline. One
  // still waiting for its answer is kept and waited on again by the next call, rather than
  // replaced: a stopped server gets one connection from us, not one per attempt, and answers
  // it as soon as it runs again.
  Result<void> connect() {
    if (!underWay()) {
      dropContext();
      context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), appName_.c_str());
      if (!context_) return fail("sound server: out of memory");
      answered_ = false;
      pa_context_set_state_callback(context_, &Impl::onContextState, this);
      pa_context_set_subscribe_callback(context_, &Impl::onServerEvent, this);
      // Never spawn a server: without one the program falls back to other devices.
      if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return fail(std::string("sound server: ") + pa_strerror(pa_context_errno(context_)));
      }
    }
    pa_context* ctx = context_;
    const bool settled = waitUntil(loop_, [ctx] {
      const pa_context_state_t state = pa_context_get_state(ctx);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled) return fail("sound server: no answer");
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      return fail(std::string("sound server: ") + pa_strerror(pa_context_errno(context_)));
    }
    return {};
  }

  // With the lock held: a connection made and not yet answered.
  bool underWay() const {
    if (!context_) return false;
    const pa_context_state_t state = pa_context_get_state(context_);
    return PA_CONTEXT_IS_GOOD(state) && state != PA_CONTEXT_READY;
  }

  void dropContext() {
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }

  void raise() const {
    if (onEvent) onEvent();
  }

  static void onContextState(pa_context* c, void* user) {
    auto* self = static_cast<Impl*>(user);
    const pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_READY) {
      // Here rather than in connect(): a server that answers only after the deadline has
      // passed connects all the same, and what waits for its devices hears of it at once.
      const auto mask = static_cast<pa_subscription_mask_t>(
          PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
      if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr)) {
        pa_operation_unref(op);
      }
      self->answered_ = true;
      self->raise();
    }
    // A connection that stood and broke is news; one that never stood is the failure of the
    // call that made it, and an event for it would only make the engine try again at once.
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && self->answered_) {
      self->raise();
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  // Devices that come or go, and a change of the server's default devices.
  static void onServerEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* user) {
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (kind == PA_SUBSCRIPTION_EVENT_CHANGE && facility != PA_SUBSCRIPTION_EVENT_SERVER) return;
    static_cast<Impl*>(user)->raise();
  }

  static void onSink(pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto* listing = static_cast<Listing*>(user);
    if (eol || !info) return pa_threaded_mainloop_signal(listing->self->loop_, 0);
    listing->devices.push_back({info->name, info->description ? info->description : ""});
  }

  static void onSource(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* listing = static_cast<Listing*>(user);
    if (eol || !info) return pa_threaded_mainloop_signal(listing->self->loop_, 0);
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;
    listing->devices.push_back({info->name, info->description ? info->description : ""});
  }

  pa_threaded_mainloop* loop_;
  pa_context* context_ = nullptr;
  bool connecting_ = false;  // with the lock held: a thread is waiting for connect()
  bool answered_ = false;    // the loop thread, or with the lock held: context_ was ready once
  std::string appName_;
};

namespace {

class PulseStream : public DeviceStream {
 public:
  PulseStream(PulseBackend::Impl& owner, std::function<void()> onFailed, RenderSink* render,
              CaptureSink* capture)
      : owner_(owner), onFailed_(std::move(onFailed)), render_(render), capture_(capture) {}

  ~PulseStream() override {
    LoopLock lock(owner_.loop());
    cancelMonitorQuery();
    if (!stream_) return;
    // Callbacks run under this lock, so none runs after these lines.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  double latencySeconds() const override { return latency_; }
  bool failed() const override { return failed_.load(std::memory_order_acquire); }
  bool pausable() const override { return true; }

  void setEager(bool eager) override {
    LoopLock lock(owner_.loop());
    if (!stream_ || !capture_ || failed()) return;
    const pa_buffer_attr* now = pa_stream_get_buffer_attr(stream_);
    if (!now) return;
    pa_buffer_attr attr = *now;
    attr.fragsize = eager ? kPeriodBytes : kRelaxedInputBytes;
    if (attr.fragsize == now->fragsize) return;
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) {
      pa_operation_unref(op);
    }
  }

  void setRunning(bool running) override {
    LoopLock lock(owner_.loop());
    if (!stream_ || failed()) return;
    if (pa_operation* op = pa_stream_cork(stream_, running ? 0 : 1, nullptr, nullptr)) {
      pa_operation_unref(op);
    }
  }

  // With the loop's lock held.
  Result<void> connect(pa_context* context, const std::string& deviceId) {
    const bool input = capture_ != nullptr;
    stream_ = pa_stream_new(context, input ? "Microphone" : "Radio", &kSpec, nullptr);
    if (!stream_)
      return fail(std::string("sound server: ") + pa_strerror(pa_context_errno(context)));
    pa_stream_set_state_callback(stream_, &PulseStream::onState, this);
    pa_buffer_attr attr{};
    attr.maxlength = UINT32_MAX;
    attr.prebuf = UINT32_MAX;
    attr.fragsize = UINT32_MAX;
    attr.tlength = UINT32_MAX;
    attr.minreq = UINT32_MAX;
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    const char* device = deviceId.empty() ? nullptr : deviceId.c_str();
    int connected;
    if (input) {
      attr.fragsize = kPeriodBytes;
      pa_stream_set_read_callback(stream_, &PulseStream::onRead, this);
      pa_stream_set_moved_callback(stream_, &PulseStream::onMoved, this);
      connected = pa_stream_connect_record(stream_, device, &attr, flags);
    } else {
      // Two periods queued, refilled a period at a time.
      attr.tlength = 2 * kPeriodBytes;
      attr.minreq = kPeriodBytes;
      pa_stream_set_write_callback(stream_, &PulseStream::onWrite, this);
      connected = pa_stream_connect_playback(stream_, device, &attr, flags, nullptr, nullptr);
    }
    if (connected < 0) return fail(pa_strerror(pa_context_errno(context)));
    pa_stream* stream = stream_;
    const bool settled = waitUntil(owner_.loop(), [stream] {
      const pa_stream_state_t state = pa_stream_get_state(stream);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled) return fail("sound server: no answer");
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      return fail(pa_strerror(pa_context_errno(context)));
    }
    if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_)) {
      const uint32_t bytes = input ? got->fragsize : got->tlength;
      latency_ = static_cast<double>(bytes) / (sizeof(float) * kSampleRate);
    }
    return {};
  }

 private:
  // The server moves a recording whose source went to another: when that is the monitor of
  // a sink, the microphone is gone as far as the radio is concerned. The question is asked
  // without waiting (this is the loop thread); the stream keeps the operation and cancels it
  // when it goes, so an answer never reaches a stream that is no more.
  static void onMoved(pa_stream* s, void* user) {
    auto* self = static_cast<PulseStream*>(user);
    self->cancelMonitorQuery();
    pa_context* context = self->owner_.currentContext();
    const char* name = pa_stream_get_device_name(s);
    if (!context || !name) return;
    self->monitorQuery_ =
        pa_context_get_source_info_by_name(context, name, &PulseStream::onMonitorAnswer, self);
  }

  static void onMonitorAnswer(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* self = static_cast<PulseStream*>(user);
    if (eol || !info || info->monitor_of_sink == PA_INVALID_INDEX || self->failed()) return;
    self->failed_.store(true, std::memory_order_release);
    if (self->onFailed_) self->onFailed_();
  }

  // With the lock held.
  void cancelMonitorQuery() {
    if (!monitorQuery_) return;
    if (pa_operation_get_state(monitorQuery_) == PA_OPERATION_RUNNING) {
      pa_operation_cancel(monitorQuery_);
    }
    pa_operation_unref(monitorQuery_);
    monitorQuery_ = nullptr;
  }

  static void onState(pa_stream* s, void* user) {
    auto* self = static_cast<PulseStream*>(user);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
      const bool wasReady = self->ready_;
      self->failed_.store(true, std::memory_order_release);
      if (wasReady && self->onFailed_) self->onFailed_();
    }
    if (state == PA_STREAM_READY) self->ready_ = true;
    pa_threaded_mainloop_signal(self->owner_.loop(), 0);
  }

  // The mix is rendered straight into the server's shared memory: no copy, no allocation.
  static void onWrite(pa_stream* s, size_t nbytes, void* user) {
    auto* self = static_cast<PulseStream*>(user);
    while (nbytes >= sizeof(float)) {
      void* data = nullptr;
      size_t n = nbytes;
      if (pa_stream_begin_write(s, &data, &n) < 0 || !data) return;
      n -= n % sizeof(float);
      if (n == 0) {
        pa_stream_cancel_write(s);
        return;
      }
      self->render_->render(static_cast<float*>(data), n / sizeof(float));
      pa_stream_write(s, data, n, nullptr, 0, PA_SEEK_RELATIVE);
      nbytes -= std::min(nbytes, n);
    }
  }

  static void onRead(pa_stream* s, size_t, void* user) {
    auto* self = static_cast<PulseStream*>(user);
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      size_t n = 0;
      if (pa_stream_peek(s, &data, &n) < 0 || n == 0) return;
      if (data) {
        self->capture_->capture(static_cast<const float*>(data), n / sizeof(float));
      } else {
        // A hole in the recording (an overrun): it was silence as far as anyone can tell.
        for (size_t left = n / sizeof(float); left > 0;) {
          const size_t frames = std::min(left, self->silence_.size());
          self->capture_->capture(self->silence_.data(), frames);
          left -= frames;
        }
      }
      pa_stream_drop(s);
    }
  }

  PulseBackend::Impl& owner_;
  std::function<void()> onFailed_;
  RenderSink* render_;
  CaptureSink* capture_;
  pa_stream* stream_ = nullptr;
  bool ready_ = false;  // loop thread, or the opener with the lock held
  std::atomic<bool> failed_{false};
  pa_operation* monitorQuery_ = nullptr;  // with the lock held
  double latency_ = 0;
  std::array<float, kPeriodFrames> silence_{};
};

}  // namespace

PulseBackend::PulseBackend() : impl_(std::make_unique<Impl>()) {
  impl_->onEvent = [this] { raiseEvent(); };
}

PulseBackend::~PulseBackend() = default;

Result<std::unique_ptr<PulseBackend>> PulseBackend::create(const std::string& appName) {
  std::unique_ptr<PulseBackend> backend(new PulseBackend());
  if (auto started = backend->impl_->start(appName); !started) return fail(started.error());
  return backend;
}

bool PulseBackend::answering() const {
  LoopLock lock(impl_->loop());
  return impl_->answering();
}

std::vector<DeviceInfo> PulseBackend::outputs() {
  return impl_->list(false);
}

std::vector<DeviceInfo> PulseBackend::inputs() {
  return impl_->list(true);
}

namespace {

Result<std::unique_ptr<DeviceStream>> openStream(PulseBackend::Impl& impl,
                                                 std::function<void()> onFailed,
                                                 const std::string& deviceId, RenderSink* render,
                                                 CaptureSink* capture) {
  const bool input = capture != nullptr;
  auto stream = std::make_unique<PulseStream>(impl, std::move(onFailed), render, capture);
  {
    LoopLock lock(impl.loop());
    auto context = impl.context();
    if (!context) return fail(context.error());
    std::string device = deviceId;
    if (input && device.empty()) {
      auto microphone = impl.defaultMicrophone(context.value());
      if (!microphone) return fail(microphone.error());
      if (!microphone.value()) return fail("no audio input");
      device = *microphone.value();
    }
    if (auto connected = stream->connect(context.value(), device); !connected) {
      if (connected.error() == "sound server: no answer") {
        // The server may still make the stream once it runs again, and our request to delete
        // it can only name a stream the server has answered for: a recording nobody reads
        // would stay open on the microphone. The connection goes instead, and with it all the
        // server makes for us; the next call connects afresh.
        impl.dropConnection();
        return fail(connected.error());
      }
      if (!deviceId.empty()) {
        return fail(input ? "audio input device not found" : "audio output device not found");
      }
      return fail(input ? "no audio input" : "no audio output");
    }
  }
  return std::unique_ptr<DeviceStream>(std::move(stream));
}

}  // namespace

Result<std::unique_ptr<DeviceStream>> PulseBackend::openOutput(const std::string& deviceId,
                                                               RenderSink& sink) {
  return openStream(*impl_, impl_->onEvent, deviceId, &sink, nullptr);
}

Result<std::unique_ptr<DeviceStream>> PulseBackend::openInput(const std::string& deviceId,
                                                              CaptureSink& sink) {
  return openStream(*impl_, impl_->onEvent, deviceId, nullptr, &sink);
}

}  // namespace kestrel::panel::engine
