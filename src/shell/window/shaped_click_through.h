// Click-through by the window system's own hit test: the overlay's input shape follows the
// hit rect, so clicks beside the radio go to the window beneath without the shell ever
// looking at the cursor. The shape is worked out again whenever the panel sends a hit rect
// (the radio slides with it), when the window is mapped, hidden, resized or re-created, and
// when its scale changes.
#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "shell/platform/input_shape.h"
#include "shell/window/click_through_switch.h"
#include "shell/window/hit_rect.h"
#include "shell/window/input_region.h"

namespace kestrel::shell {

class ShapedClickThrough : public QObject, public ClickThroughSwitch {
 public:
  // Lives on `window`'s thread, the UI thread, and outlives every caller of the switch.
  ShapedClickThrough(QWidget& window, ClickThroughState& state, InputShape& shape);

  void hitRectChanged() override;
  Result<void> force(bool ignore) override;

  // What the window's native window holds now; none before the first shape. UI thread.
  std::optional<InputRegion> applied() const { return applied_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  InputRegion wanted() const;
  Result<void> apply();
  void refresh();
  // A frame is about to be drawn. For a window system that forgets the shape with each frame
  // the shape is renewed ahead of it, and again once the compositor has had time to take it,
  // with one more frame of a pixel to make it take it: the renewal ahead of a frame may reach
  // the compositor after the frame does.
  void frameComing();
  void renew();
  // Runs `change` on the UI thread: now when called there, queued otherwise.
  Result<void> onUiThread(std::function<Result<void>()> change);

  QWidget& window_;
  ClickThroughState& state_;
  InputShape& shape_;
  bool mapped_ = false;
  std::optional<bool> forced_;  // set by force(), cleared by the next hit rect
  std::optional<InputRegion> applied_;
  QTimer settle_;               // from the last frame to the renewal after it
  QTimer followUp_;             // from that renewal to the frame that makes it count
  bool followUpFrame_ = false;  // the next frame is that one
};

}  // namespace kestrel::shell
