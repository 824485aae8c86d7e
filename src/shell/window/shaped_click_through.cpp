#include "shell/window/shaped_click_through.h"

#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QWindow>
#include <cmath>
#include <utility>

#include "common/diagnostics.h"

namespace kestrel::shell {

ShapedClickThrough::ShapedClickThrough(QWidget& window, ClickThroughState& state, InputShape& shape)
    : window_(window), state_(state), shape_(shape), mapped_(window.isVisible()) {
  window_.installEventFilter(this);
  if (QWindow* handle = window_.windowHandle()) handle->installEventFilter(this);
  // Measured on mutter 43 (clicks beside the radio after it drew frames): with 50 or 150 ms
  // for each step the shape was back in 2 of 5 runs, with 300 ms in 20 of 21, with 500 ms in
  // every run.
  settle_.setSingleShot(true);
  settle_.setInterval(500);
  followUp_.setSingleShot(true);
  followUp_.setInterval(500);
  connect(&settle_, &QTimer::timeout, this, [this] {
    renew();
    followUp_.start();
  });
  connect(&followUp_, &QTimer::timeout, this, [this] {
    followUpFrame_ = true;
    window_.update(QRect(0, 0, 1, 1));
  });
  refresh();
}

void ShapedClickThrough::hitRectChanged() {
  (void)onUiThread([this] {
    forced_.reset();
    return apply();
  });
}

Result<void> ShapedClickThrough::force(bool ignore) {
  return onUiThread([this, ignore] {
    forced_ = ignore;
    return apply();
  });
}

Result<void> ShapedClickThrough::onUiThread(std::function<Result<void>()> change) {
  if (QThread::currentThread() == thread()) return change();
  // Worked out when it runs, from the store as it is then: requests that cross on their way
  // here settle on the latest state whatever order they arrive in. A failure is logged there.
  QMetaObject::invokeMethod(
      this, [change = std::move(change)] { (void)change(); }, Qt::QueuedConnection);
  return {};
}

InputRegion ShapedClickThrough::wanted() const {
  // A hidden window takes no input, and one about to be mapped again must not take the
  // whole window's until it is worked out.
  if (!mapped_) return InputRegion::nothing();
  if (forced_) return *forced_ ? InputRegion::nothing() : InputRegion::whole();
  const double scale = window_.devicePixelRatioF();
  const PhysicalSize inner{static_cast<uint32_t>(std::lround(window_.width() * scale)),
                           static_cast<uint32_t>(std::lround(window_.height() * scale))};
  return input_region(current_hit_rect(state_), scale, inner);
}

void ShapedClickThrough::frameComing() {
  if (!shape_.forgottenWithEachFrame()) return;
  renew();
  if (std::exchange(followUpFrame_, false)) return;
  followUp_.stop();
  settle_.start();
}

void ShapedClickThrough::renew() {
  const WId native = window_.internalWinId();
  if (!mapped_ || !native || !applied_) return;
  if (auto renewed = shape_.renew(static_cast<std::uintptr_t>(native), *applied_); !renewed) {
    diag("window", "input shape not renewed", renewed.error());
  }
}

void ShapedClickThrough::refresh() {
  (void)apply();  // a failure is logged, and the next event tries again
}

Result<void> ShapedClickThrough::apply() {
  const WId native = window_.internalWinId();
  if (!native) return fail("the window has no native window yet");
  const InputRegion region = wanted();
  if (applied_ == region) return {};
  if (auto set = shape_.set(static_cast<std::uintptr_t>(native), region); !set) {
    diag("window", "input shape not applied", set.error());
    return set;
  }
  applied_ = region;
  // A window system that takes the shape in with a frame needs one after the change, which a
  // still radio would not draw.
  if (mapped_ && shape_.forgottenWithEachFrame()) settle_.start();
  return {};
}

bool ShapedClickThrough::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    switch (event->type()) {
      case QEvent::WinIdChange:
        // A new native window starts with no input shape of ours.
        applied_.reset();
        if (QWindow* handle = window_.windowHandle()) handle->installEventFilter(this);
        refresh();
        break;
      case QEvent::Show:
        // Sent before the map request, so the window is shaped when it appears.
        mapped_ = true;
        refresh();
        break;
      case QEvent::Hide:
        mapped_ = false;
        refresh();
        break;
      case QEvent::Resize:
      case QEvent::ScreenChangeInternal:
        refresh();
        break;
      case QEvent::UpdateRequest:
        frameComing();
        break;
      default:
        break;
    }
  } else if (watched == window_.windowHandle() && event->type() == QEvent::Expose && mapped_ &&
             window_.windowHandle()->isExposed()) {
    // Sent again once the window is on screen: XWayland takes a long-lived window's input
    // shape from its surface as mapped, and a shape set before that may go unheeded.
    applied_.reset();
    refresh();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kestrel::shell
