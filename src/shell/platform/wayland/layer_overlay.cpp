#include "shell/platform/wayland/layer_overlay.h"

#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "common/diagnostics.h"
#include "kestrel/build_config.h"

namespace kestrel::shell {
namespace {

// The protocol's fourth version adds on-demand keyboard focus; nothing later is used.
constexpr uint32_t kLayerShellVersion = 4;
// Configures a compositor may take to answer the first commit before we give up on it.
constexpr int kConfigureRoundTrips = 3;
// A surface closed this soon after the window was last shown again is not shown again.
constexpr std::chrono::milliseconds kReshowPause{2000};
// How long the keyboard the compositor gave unasked waits for a click's release when no
// button was down as it came.
constexpr std::chrono::milliseconds kClickSettle{100};

// wl_pointer.frame, which groups a pointer's events, came with the seat's fifth version.
constexpr uint32_t kSeatVersion = 5;

struct ShellBinding {
  zwlr_layer_shell_v1* shell = nullptr;
  zwp_relative_pointer_manager_v1* relativePointers = nullptr;
  wl_seat* seat = nullptr;
};

void bindShell(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
  auto* binding = static_cast<ShellBinding*>(data);
  if (!binding->shell && std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    binding->shell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
        registry, name, &zwlr_layer_shell_v1_interface, std::min(version, kLayerShellVersion)));
  } else if (!binding->relativePointers &&
             std::strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) == 0) {
    binding->relativePointers = static_cast<zwp_relative_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_relative_pointer_manager_v1_interface, 1));
  } else if (!binding->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
    // A seat of our own beside Qt's, whose listener is Qt's: its capabilities say when the
    // pointer goes and comes back. Its first ones arrive after the round trip that bound it,
    // once the overlay listens.
    binding->seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, kSeatVersion)));
  }
}

void ignoreRemoval(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{bindShell, ignoreRemoval};

void* nativeResource(const char* name, QWindow* window = nullptr) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!native) return nullptr;
  return window ? native->nativeResourceForWindow(name, window)
                : native->nativeResourceForIntegration(name);
}

LogicalRect logical(const QRect& rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// Qt keeps each screen's top-left corner at its native place and scales distances from it,
// as the X11 form's window does: native = origin + (logical - origin) x ratio.
PhysicalPosition toPhysical(QPoint logical) {
  const QScreen* screen = QGuiApplication::screenAt(logical);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
  const double ratio = screen ? screen->devicePixelRatio() : 1.0;
  return {static_cast<int32_t>(std::lround(origin.x() + (logical.x() - origin.x()) * ratio)),
          static_cast<int32_t>(std::lround(origin.y() + (logical.y() - origin.y()) * ratio))};
}

// Read on the output named `output` when it is attached: on outputs of mixed scales the
// pixel ranges overlap, and the first that holds the point may be the other one.
QPoint toLogical(PhysicalPosition physical, const std::string& output) {
  const QScreen* screen = nullptr;
  for (const QScreen* candidate : QGuiApplication::screens()) {
    if (!output.empty() && candidate->name().toStdString() == output) {
      screen = candidate;
      break;
    }
  }
  for (const QScreen* candidate : QGuiApplication::screens()) {
    if (screen) break;
    const QRect area = candidate->geometry();
    const double ratio = candidate->devicePixelRatio();
    if (physical.x >= area.x() && physical.x < area.x() + area.width() * ratio &&
        physical.y >= area.y() && physical.y < area.y() + area.height() * ratio) {
      screen = candidate;
    }
  }
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
  const double ratio = screen ? screen->devicePixelRatio() : 1.0;
  return {static_cast<int>(std::lround(origin.x() + (physical.x - origin.x()) / ratio)),
          static_cast<int>(std::lround(origin.y() + (physical.y - origin.y()) / ratio))};
}

void ignorePointerEnter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
void ignorePointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void ignorePointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void ignorePointerAxisSource(void*, wl_pointer*, uint32_t) {}
void ignorePointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void ignorePointerAxisSteps(void*, wl_pointer*, uint32_t, int32_t) {}

}  // namespace

const zwlr_layer_surface_v1_listener LayerOverlay::kListener{LayerOverlay::onConfigure,
                                                             LayerOverlay::onClosed};
const wl_pointer_listener LayerOverlay::kPointerListener{
    .enter = ignorePointerEnter,
    .leave = ignorePointerLeave,
    .motion = LayerOverlay::onPointerMotion,
    .button = LayerOverlay::onPointerButton,
    .axis = ignorePointerAxis,
    .frame = LayerOverlay::onPointerFrame,
    .axis_source = ignorePointerAxisSource,
    .axis_stop = ignorePointerAxisStop,
    .axis_discrete = ignorePointerAxisSteps,
    .axis_value120 = ignorePointerAxisSteps,
};
const wl_callback_listener LayerOverlay::kPlacedListener{LayerOverlay::onPlaced};
const wl_seat_listener LayerOverlay::kSeatListener{LayerOverlay::onSeatCapabilities,
                                                   LayerOverlay::onSeatName};
const zwp_relative_pointer_v1_listener LayerOverlay::kRelativeListener{
    LayerOverlay::onRelativeMotion};

std::unique_ptr<LayerOverlay> LayerOverlay::attach(QWindow& window) {
  if (QGuiApplication::platformName() != QLatin1String("wayland")) {
    diag("window", "layer surface unavailable", "Qt is not on its Wayland platform");
    return nullptr;
  }
  auto* display = static_cast<wl_display*>(nativeResource("wl_display"));
  auto* compositor = static_cast<wl_compositor*>(nativeResource("compositor"));
  if (!display || !compositor) {
    diag("window", "layer surface unavailable", "Qt gives no Wayland display");
    return nullptr;
  }
  // The layer shell is bound on a queue of our own, so that waiting for it dispatches none
  // of Qt's events under Qt's feet; its objects then move to Qt's queue.
  wayland::EventQueue queue(wl_display_create_queue(display));
  if (!queue) {
    diag("window", "layer surface unavailable", "no Wayland event queue");
    return nullptr;
  }
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue.get());
  ShellBinding binding;
  {
    wayland::Registry registry(wl_display_get_registry(wrapper));
    wl_proxy_wrapper_destroy(wrapper);
    if (registry) {
      wl_registry_add_listener(registry.get(), &kRegistryListener, &binding);
      if (wl_display_roundtrip_queue(display, queue.get()) < 0) binding.shell = nullptr;
    }
  }
  wayland::LayerShell shell(binding.shell);
  wayland::RelativePointers relativePointers(binding.relativePointers);
  wayland::Seat seat(binding.seat);
  if (relativePointers)
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(relativePointers.get()), nullptr);
  if (!shell) {
    diag("window", "layer surface unavailable", "the compositor offers no zwlr_layer_shell_v1");
    return nullptr;
  }
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(shell.get()), nullptr);
  return std::unique_ptr<LayerOverlay>(
      new LayerOverlay(window, display, compositor, std::move(queue), std::move(shell),
                       std::move(relativePointers), std::move(seat)));
}

LayerOverlay::LayerOverlay(QWindow& window, wl_display* display, wl_compositor* compositor,
                           wayland::EventQueue queue, wayland::LayerShell shell,
                           wayland::RelativePointers relativePointers, wayland::Seat seat)
    : window_(window),
      display_(display),
      compositor_(compositor),
      queue_(std::move(queue)),
      shell_(std::move(shell)),
      relativePointers_(std::move(relativePointers)),
      seat_(std::move(seat)),
      topLeft_(window.geometry().topLeft()),
      physical_(toPhysical(topLeft_)),
      placeShown_(topLeft_) {
  window_.installEventFilter(this);
  if (seat_) {
    // Its capabilities are already on their way: they are dispatched after this, from our queue
    // (createRole's round trips) or from Qt's.
    wl_seat_add_listener(seat_.get(), &kSeatListener, this);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(seat_.get()), nullptr);
  }
  followPlatformWindow();
  followScreens();
  createRole();
}

LayerOverlay::~LayerOverlay() {
  dropRole();
  relativePointer_.reset();
  pointer_.reset();
  seat_.reset();
  relativePointers_.reset();
  shell_.reset();
  wl_display_flush(display_);
}

void LayerOverlay::followPlatformWindow() {
  // Qt's Wayland window announces its surface coming and going; it is reached by the
  // signals' names since its class is private to Qt.
  auto* platform = dynamic_cast<QObject*>(window_.handle());
  if (!platform || platform == platformWindow_) return;
  platformWindow_ = platform;
  connect(platform, SIGNAL(wlSurfaceCreated()), this, SLOT(surfaceCreated()), Qt::DirectConnection);
  connect(platform, SIGNAL(wlSurfaceDestroyed()), this, SLOT(surfaceAboutToGo()),
          Qt::DirectConnection);
}

void LayerOverlay::followScreens() {
  auto changed = [this] { outputsChanged(); };
  auto watch = [this, changed](QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, changed);
    connect(screen, &QScreen::availableGeometryChanged, this, changed);
    // A new scale shows as a new logical geometry, or on its own as a new density.
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, changed);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, changed);
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
    watch(screen);
    outputsChanged();
    // The surface was closed with no output to show on (the only display unplugged): the
    // radio comes back with the first display that does.
    if (awaitingOutput_) {
      awaitingOutput_ = false;
      diag("window", "a display was added; showing the radio's layer surface again");
      reshowSoon();
    }
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed);
}

void LayerOverlay::outputsChanged() {
  // The compositor keeps the surface's margins from the output's right and bottom edges, so a
  // new size or scale would move the radio by the difference, off the display even; sent
  // again for the same top-left corner, they keep it in place, and its position in pixels
  // (which the shell judges to keep the radio on a display) is computed anew.
  {
    std::lock_guard lock(positionMutex_);
    physical_ = toPhysical(topLeft_);
  }
  if (!layer_ || !configured_) return;
  sendMargins();
  commit();
  if (onFrameWanted) onFrameWanted();
}

void LayerOverlay::surfaceCreated() {
  createRole();
}

void LayerOverlay::surfaceAboutToGo() {
  // Sent before Qt destroys the surface: the role object goes first.
  dropRole();
}

QScreen* LayerOverlay::screenForPosition() const {
  const QRect frame(topLeft_, window_.size());
  if (QScreen* screen = QGuiApplication::screenAt(frame.center())) return screen;
  if (QScreen* screen = window_.screen()) return screen;
  return QGuiApplication::primaryScreen();
}

void LayerOverlay::createRole() {
  if (layer_) return;
  auto* surface = static_cast<wl_surface*>(nativeResource("surface", &window_));
  if (!surface) return;
  output_ = screenForPosition();
  auto* output = output_ ? static_cast<wl_output*>(
                               QGuiApplication::platformNativeInterface()->nativeResourceForScreen(
                                   "output", output_))
                         : nullptr;
  // Made on our queue so that its first configure can be waited for alone.
  auto* shell = static_cast<zwlr_layer_shell_v1*>(wl_proxy_create_wrapper(shell_.get()));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(shell), queue_.get());
  layer_.reset(zwlr_layer_shell_v1_get_layer_surface(
      shell, surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, build::kBundleId));
  wl_proxy_wrapper_destroy(shell);
  if (!layer_) {
    diag("window", "layer surface not created", "the Wayland connection failed");
    return;
  }
  surface_ = surface;
  configured_ = false;
  sentMargins_.reset();
  // A new surface is placed by its first commit.
  placesInFlight_.clear();
  placeShown_ = topLeft_;
  zwlr_layer_surface_v1_add_listener(layer_.get(), &kListener, this);
  const QSize size = window_.size();
  zwlr_layer_surface_v1_set_size(layer_.get(), static_cast<uint32_t>(size.width()),
                                 static_cast<uint32_t>(size.height()));
  zwlr_layer_surface_v1_set_anchor(
      layer_.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // Zero: the radio keeps clear of panels that reserve an edge, as it keeps above the Dock,
  // and reserves nothing itself.
  zwlr_layer_surface_v1_set_exclusive_zone(layer_.get(), 0);
  sendMargins();
  sendKeyboard();
  sendInputRegion();
  // The first commit carries no buffer; Qt attaches its first one only once this returns,
  // from the paint that follows the window's expose.
  wl_surface_commit(surface_);
  for (int i = 0; i < kConfigureRoundTrips && layer_ && !configured_; ++i) {
    if (wl_display_roundtrip_queue(display_, queue_.get()) < 0) break;
  }
  if (!layer_) return;  // closed at once
  if (!configured_) {
    diag("window", "layer surface dropped", "the compositor sent no configure");
    dropRole();
    return;
  }
  // Later configures (an output that changes size) are Qt's queue's, dispatched on this thread.
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(layer_.get()), nullptr);
}

void LayerOverlay::dropRole() {
  if (!layer_) return;
  layer_.reset();
  surface_ = nullptr;
  configured_ = false;
  sentMargins_.reset();
  placesInFlight_.clear();
  grab_.reset();
  wl_display_flush(display_);
}

void LayerOverlay::onConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t,
                               uint32_t) {
  // The size is the one we asked for: nothing anchors the radio to opposite edges.
  auto* self = static_cast<LayerOverlay*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  self->configured_ = true;
}

void LayerOverlay::onClosed(void* data, zwlr_layer_surface_v1*) {
  // The compositor took the surface away (its output went). Shown again, the window gets a
  // new surface on an output that is there; one the compositor closes again at once is left
  // to the user's next show, so that the two never take turns for ever.
  auto* self = static_cast<LayerOverlay*>(data);
  self->dropRole();
  if (self->lastReshow_.isValid() && !self->lastReshow_.hasExpired(kReshowPause.count())) {
    // Most likely no output is left (the only display unplugged or switched off).
    diag("window",
         "the compositor closed the overlay's layer surface again; showing it again when a "
         "display is added (or with Show)");
    self->awaitingOutput_ = true;
    return;
  }
  diag("window", "the compositor closed the overlay's layer surface; showing it again");
  self->reshowSoon();
}

void LayerOverlay::reshowSoon() {
  lastReshow_.start();
  awaitingOutput_ = false;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!window_.isVisible()) return;
        window_.setVisible(false);
        window_.setVisible(true);
      },
      Qt::QueuedConnection);
}

void LayerOverlay::sendMargins() {
  if (!layer_) return;
  const QScreen* output = output_ ? output_.data() : screenForPosition();
  if (!output) return;
  // Qt knows no panels on Wayland (its available geometry is the output's), and the
  // compositor measures from the edges left free of panels: both sides agree on a position
  // as long as it maps through this one rule.
  const LayerMargins margins =
      margins_for(logical(QRect(topLeft_, window_.size())), logical(output->availableGeometry()));
  if (sentMargins_ == margins) return;
  zwlr_layer_surface_v1_set_margin(layer_.get(), 0, margins.right, margins.bottom, 0);
  sentMargins_ = margins;
}

void LayerOverlay::sendInputRegion() {
  if (!surface_) return;
  if (region_.kind == InputRegion::Kind::Whole) {
    wl_surface_set_input_region(surface_, nullptr);
    return;
  }
  wayland::Region region(wl_compositor_create_region(compositor_));
  if (!region) return;
  if (region_.kind == InputRegion::Kind::Rect) {
    // Physical pixels to the surface's logical ones, rounded outward.
    const double scale = std::max(window_.devicePixelRatio(), 1.0);
    const int x0 = static_cast<int>(std::floor(region_.x / scale));
    const int y0 = static_cast<int>(std::floor(region_.y / scale));
    const int x1 =
        static_cast<int>(std::ceil((region_.x + static_cast<double>(region_.width)) / scale));
    const int y1 =
        static_cast<int>(std::ceil((region_.y + static_cast<double>(region_.height)) / scale));
    wl_region_add(region.get(), x0, y0, x1 - x0, y1 - y0);
  }
  wl_surface_set_input_region(surface_, region.get());
}

void LayerOverlay::sendKeyboard() {
  if (!layer_) return;
  uint32_t mode = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
  switch (keyboard_) {
    case Keyboard::None:
      break;
    case Keyboard::Exclusive:
      mode = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
      break;
    case Keyboard::OnDemand:
      // Before the fourth version only exclusive focus exists.
      mode = zwlr_layer_surface_v1_get_version(layer_.get()) >=
                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND_SINCE_VERSION
                 ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                 : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
      break;
  }
  zwlr_layer_surface_v1_set_keyboard_interactivity(layer_.get(), mode);
}

void LayerOverlay::commit() {
  // State only: the buffer Qt attached last stays. Nothing is committed before the role is
  // set up, since the first commit of a layer surface must come from createRole().
  if (!surface_ || !configured_) return;
  wl_surface_commit(surface_);
  wl_display_flush(display_);
}

void LayerOverlay::setInputRegion(const InputRegion& region) {
  region_ = region;
  sendInputRegion();
  commit();
}

void LayerOverlay::setKeyboard(Keyboard keyboard) {
  if (keyboard_ == keyboard) return;
  keyboard_ = keyboard;
  sendKeyboard();
  commit();
  if (layer_ && onFrameWanted) onFrameWanted();
}

void LayerOverlay::returnKeyboard() {
  // kwin_wayland 5.27 activates a layer surface the user clicks, whatever keyboard
  // interactivity it asked for, and gives it the keyboard with the press: the game under the
  // radio stops hearing its keys. It hands the keyboard on to the window it activated before
  // once the active surface goes. That waits for the release, so that the click operates the
  // radio whole; a focus that came without a click goes at once.
  keyboardToReturn_ = true;
  QTimer::singleShot(kClickSettle, this, [this] {
    if (keyboardToReturn_ && QGuiApplication::mouseButtons() == Qt::NoButton) passKeyboardOn();
  });
}

void LayerOverlay::passKeyboardOn() {
  keyboardToReturn_ = false;
  // After the release has reached the radio: a click on its body asks for the keyboard it
  // already has, and keeps it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (keyboard_ != Keyboard::None || !window_.isVisible()) return;
        window_.setVisible(false);
        window_.setVisible(true);
      },
      Qt::QueuedConnection);
}

bool LayerOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonRelease:
      if (keyboardToReturn_ && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
        passKeyboardOn();
      }
      break;
    case QEvent::Hide:
      keyboardToReturn_ = false;
      break;
    case QEvent::PlatformSurface:
      if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
          QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        dropRole();
      } else {
        // A re-created native window comes with a surface of its own.
        followPlatformWindow();
        createRole();
      }
      break;
    case QEvent::Resize:
      if (layer_) {
        const QSize size = window_.size();
        zwlr_layer_surface_v1_set_size(layer_.get(), static_cast<uint32_t>(size.width()),
                                       static_cast<uint32_t>(size.height()));
      }
      sendMargins();
      commit();
      break;
    default:
      break;
  }
  return false;
}

PhysicalPosition LayerOverlay::position() const {
  std::lock_guard lock(positionMutex_);
  return physical_;
}

void LayerOverlay::moveTo(PhysicalPosition position, const std::string& output) {
  place(toLogical(position, output));
}

void LayerOverlay::place(QPoint logicalTopLeft) {
  topLeft_ = logicalTopLeft;
  {
    std::lock_guard lock(positionMutex_);
    physical_ = toPhysical(logicalTopLeft);
  }
  if (layer_ && output_ && screenForPosition() != output_) {
    // A layer surface stays on the output it was made for: moved onto another display, the
    // window is shown again, which gives it a new surface there (a drag ends at that border).
    reshowSoon();
  } else if (layer_ && configured_) {
    sendMargins();
    commit();
    wayland::Callback placed(wl_display_sync(display_));
    if (placed) {
      wl_callback_add_listener(placed.get(), &kPlacedListener, this);
      placesInFlight_.emplace_back(std::move(placed), logicalTopLeft);
    }
    wl_display_flush(display_);
  } else {
    sendMargins();  // sent with the surface's first commit
    placeShown_ = logicalTopLeft;
  }
  if (onFrameWanted) onFrameWanted();
  if (onMoved) onMoved();
}

void LayerOverlay::onPlaced(void* data, wl_callback* callback, uint32_t) {
  auto* self = static_cast<LayerOverlay*>(data);
  auto& inFlight = self->placesInFlight_;
  // Answers come in the order the syncs went out.
  while (!inFlight.empty()) {
    const bool answered = inFlight.front().first.get() == callback;
    self->placeShown_ = inFlight.front().second;
    inFlight.pop_front();
    if (answered) break;
  }
}

void LayerOverlay::startDrag(QPoint pressGlobal) {
  // Without a pointer of our own (none on the seat just now) nothing could follow it.
  if (!surface_ || !pointer_) return;
  // The pointer has moved since the press (a drag starts with a move): both points are in
  // the frame of Qt's window, which has not moved yet.
  dragOrigin_ = topLeft_;
  dragMotion_ = QPointF(QCursor::pos() - pressGlobal);
  // Qt's global coordinates of a Wayland window are its surface-local ones offset by the
  // corner Qt pins the window to.
  grab_ = QPointF(pressGlobal - window_.geometry().topLeft());
}

void LayerOverlay::makePointer() {
  // Our own wl_pointer: its events are dispatched in order with the syncs above, which Qt's
  // translated mouse events are not.
  pointer_.reset(wl_seat_get_pointer(seat_.get()));
  if (!pointer_) return;
  wl_pointer_add_listener(pointer_.get(), &kPointerListener, this);
  if (relativePointers_) {
    relativePointer_.reset(zwp_relative_pointer_manager_v1_get_relative_pointer(
        relativePointers_.get(), pointer_.get()));
    if (relativePointer_) {
      zwp_relative_pointer_v1_add_listener(relativePointer_.get(), &kRelativeListener, this);
    }
  }
}

void LayerOverlay::dropPointer() {
  if (grab_) diag("window", "the pointer went away during a drag of the radio; the drag ends");
  grab_.reset();
  pending_ = {};
  relativePointer_.reset();
  pointer_.reset();
}

void LayerOverlay::onSeatCapabilities(void* data, wl_seat*, uint32_t capabilities) {
  // The seat's last pointer went (a mouse unplugged, a wireless one asleep, a KVM switched
  // away): the compositor sends nothing more to the objects made for it, and one that comes
  // back needs new ones.
  auto* self = static_cast<LayerOverlay*>(data);
  const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  if (!hasPointer) {
    self->dropPointer();
  } else if (!self->pointer_) {
    self->makePointer();
  }
}

void LayerOverlay::onSeatName(void*, wl_seat*, const char*) {}

void LayerOverlay::followPointer(QPointF surfacePoint) {
  if (!grab_) return;
  const QPoint target = (QPointF(placeShown_) + surfacePoint - *grab_).toPoint();
  // The relative motion that follows, if any, goes on from here.
  dragOrigin_ = target;
  dragMotion_ = QPointF();
  if (target != topLeft_) place(target);
}

void LayerOverlay::onRelativeMotion(void* data, zwp_relative_pointer_v1*, uint32_t, uint32_t,
                                    wl_fixed_t dx, wl_fixed_t dy, wl_fixed_t, wl_fixed_t) {
  auto* self = static_cast<LayerOverlay*>(data);
  self->pending_.relative = true;
  if (!self->grab_) return;
  self->dragMotion_ += QPointF(wl_fixed_to_double(dx), wl_fixed_to_double(dy));
  const QPoint target = self->dragOrigin_ + self->dragMotion_.toPoint();
  if (target != self->topLeft_) self->place(target);
}

void LayerOverlay::onPointerMotion(void* data, wl_pointer* pointer, uint32_t, wl_fixed_t x,
                                   wl_fixed_t y) {
  auto* self = static_cast<LayerOverlay*>(data);
  const QPointF point(wl_fixed_to_double(x), wl_fixed_to_double(y));
  if (wl_pointer_get_version(pointer) < WL_POINTER_FRAME_SINCE_VERSION) {
    // No frames to tell the two kinds of motion apart: the relative one, where it exists.
    if (!self->relativePointer_) self->followPointer(point);
    return;
  }
  self->pending_.absolute = point;
}

void LayerOverlay::onPointerFrame(void* data, wl_pointer*) {
  // A frame with motion but no relative motion comes from an absolute device (a tablet, a
  // remote desktop, a virtual machine's pointer; kwin sends such motion alone): its position
  // is followed instead.
  auto* self = static_cast<LayerOverlay*>(data);
  const PointerFrame frame = std::exchange(self->pending_, {});
  if (frame.absolute && !frame.relative) self->followPointer(*frame.absolute);
}

void LayerOverlay::onPointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t,
                                   uint32_t state) {
  if (state == WL_POINTER_BUTTON_STATE_RELEASED) static_cast<LayerOverlay*>(data)->grab_.reset();
}

}  // namespace kestrel::shell
