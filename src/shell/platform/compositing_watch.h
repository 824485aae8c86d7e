// Whether a compositing manager blends the desktop's windows. Without one, the transparent
// pixels of a window show black, so a translucent window must cut itself down to what it
// draws. One implementation per OS; a desktop that always blends always says so.
#pragma once

#include <functional>

namespace kestrel::shell {

class CompositingWatch {
 public:
  virtual ~CompositingWatch() = default;
  // True while a compositing manager blends the screen's windows.
  virtual bool compositing() const = 0;
  // Calls `changed` on the main thread after each change of compositing(); replaces the
  // watcher given before.
  virtual void watch(std::function<void()> changed) = 0;
};

}  // namespace kestrel::shell
