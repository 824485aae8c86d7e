// The overlay window as a layer surface of the compositor's overlay layer (zwlr_layer_shell_v1),
// above full-screen windows, anchored to the bottom and right edges of its output.
//
// Qt's Wayland platform draws the window: told (QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT) to
// give a window that bypasses the window manager no shell role of its own, it leaves the
// window's wl_surface bare, and we give it the layer-surface role on Qt's own connection.
// Qt creates the surface when the native window is created and again on every show (a hide
// destroys it); each time, before Qt can attach a buffer, the role is set up, committed
// without a buffer and its first configure acknowledged, as the protocol asks.
//
// A layer surface has no position of its own, and Qt's Wayland platform pins every
// top-level window's position to its screen's corner: the position the rest of the shell
// works with (placement, the position file) is kept here, and each change of it becomes the
// surface's margins from the right and bottom edges. The drag is ours too (startDrag).
// UI thread only, except position().
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "shell/core/shell_window.h"
#include "shell/platform/input_region.h"
#include "shell/platform/layer_margins.h"
#include "shell/platform/wayland/wayland_handles.h"

class QScreen;

namespace kestrel::shell {

class LayerOverlay : public QObject {
  Q_OBJECT

 public:
  enum class Keyboard { None, Exclusive, OnDemand };

  // Gives `window` (its native window created, not yet shown) the layer-surface role, now and
  // after every show. None, with the reason logged, when Qt is not on Wayland or the
  // compositor offers no layer shell.
  static std::unique_ptr<LayerOverlay> attach(QWindow& window);
  ~LayerOverlay() override;

  // The part of the window that takes the pointer, in the window's physical pixels; kept
  // for every later surface too.
  void setInputRegion(const InputRegion& region);
  // Whether the compositor gives the window the keyboard.
  void setKeyboard(Keyboard keyboard);
  // The compositor gave the window the keyboard unasked: once no button is held, the window's
  // surface goes and comes back, which makes the compositor hand the keyboard on.
  void returnKeyboard();
  QWindow& window() { return window_; }
  // Whether the seat has a pointer now (none while every mouse is unplugged).
  bool pointerPresent() const { return pointer_ != nullptr; }

  // The window's outer top-left corner in physical pixels of the desktop. Any thread.
  PhysicalPosition position() const;
  // Moves the window there (physical pixels, read on the output named `output` when it is
  // attached). Reports the move through onMoved.
  void moveTo(PhysicalPosition position, const std::string& output = {});
  // Follows the pointer from a press at `pressGlobal` (Qt's global logical coordinates of the
  // press event) until its button comes up.
  void startDrag(QPoint pressGlobal);
  // Called after every move of the window, on the UI thread.
  std::function<void()> onMoved;
  // Asks the toolkit for a new frame: sway 1.7 applies a layer surface's new margins and
  // keyboard interactivity with its next buffer, not with a commit of state alone.
  std::function<void()> onFrameWanted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void surfaceCreated();
  void surfaceAboutToGo();

 private:
  LayerOverlay(QWindow& window, wl_display* display, wl_compositor* compositor,
               wayland::EventQueue queue, wayland::LayerShell shell,
               wayland::RelativePointers relativePointers, wayland::Seat seat);

  void followPlatformWindow();
  void followScreens();
  void outputsChanged();
  void place(QPoint logicalTopLeft);
  // Hides and shows the window from the event loop: Qt gives it a new surface, and with it
  // a new role on the output that holds its place.
  void reshowSoon();
  void passKeyboardOn();
  void followPointer(QPointF surfacePoint);
  void makePointer();
  void dropPointer();
  void createRole();
  void dropRole();
  void sendMargins();
  void sendInputRegion();
  void sendKeyboard();
  void commit();
  QScreen* screenForPosition() const;

  static void onConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                          uint32_t height);
  static void onClosed(void* data, zwlr_layer_surface_v1* layer);
  static const zwlr_layer_surface_v1_listener kListener;
  static void onPointerMotion(void* data, wl_pointer* pointer, uint32_t time, wl_fixed_t x,
                              wl_fixed_t y);
  static void onPointerFrame(void* data, wl_pointer* pointer);
  static void onSeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities);
  static void onSeatName(void* data, wl_seat* seat, const char* name);
  static const wl_seat_listener kSeatListener;
  static void onPointerButton(void* data, wl_pointer* pointer, uint32_t serial, uint32_t time,
                              uint32_t button, uint32_t state);
  static void onPlaced(void* data, wl_callback* callback, uint32_t);
  static void onRelativeMotion(void* data, zwp_relative_pointer_v1* pointer, uint32_t, uint32_t,
                               wl_fixed_t dx, wl_fixed_t dy, wl_fixed_t, wl_fixed_t);
  static const zwp_relative_pointer_v1_listener kRelativeListener;
  static const wl_pointer_listener kPointerListener;
  static const wl_callback_listener kPlacedListener;

  QWindow& window_;
  wl_display* display_;        // Qt's
  wl_compositor* compositor_;  // Qt's
  // Only the first configure of each surface is waited for here; the queue goes last.
  wayland::EventQueue queue_;
  wayland::LayerShell shell_;
  wayland::RelativePointers relativePointers_;  // none where the compositor offers none
  wayland::Seat seat_;                          // ours, for its capabilities
  QPointer<QObject> platformWindow_;
  wl_surface* surface_ = nullptr;  // Qt's, while it carries our role
  wayland::LayerSurface layer_;
  QPointer<QScreen> output_;
  bool configured_ = false;
  QElapsedTimer lastReshow_;
  bool awaitingOutput_ = false;    // closed with no output: shown again when one is added
  bool keyboardToReturn_ = false;  // given unasked, to pass on after the click
  std::optional<LayerMargins> sentMargins_;
  InputRegion region_ = InputRegion::whole();
  Keyboard keyboard_ = Keyboard::None;

  QPoint topLeft_;  // logical, global
  mutable std::mutex positionMutex_;
  PhysicalPosition physical_;  // topLeft_ in physical pixels, for other threads

  // The drag. The pointer's relative motion says how far it went whatever the compositor has
  // made of the surface's place so far. Without it, pointer positions (surface-local) are
  // read against the place the surface had when the compositor sent them: a place counts once
  // the compositor has answered a sync sent after its commit.
  // Made while the seat has a pointer; after absolute motion in a frame without relative
  // motion, the drag follows the pointer's position.
  wayland::Pointer pointer_;
  wayland::RelativePointer relativePointer_;
  struct PointerFrame {
    std::optional<QPointF> absolute;
    bool relative = false;
  };
  PointerFrame pending_;
  QPoint dragOrigin_;
  QPointF dragMotion_;
  std::deque<std::pair<wayland::Callback, QPoint>> placesInFlight_;
  QPoint placeShown_;            // the newest place the compositor has confirmed
  std::optional<QPointF> grab_;  // surface-local point held by the pointer while dragging
};

}  // namespace kestrel::shell
