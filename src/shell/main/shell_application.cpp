#include "shell/main/shell_application.h"

#include <QApplication>
#include <QIcon>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <stdexcept>
#include <string>

#include "common/diagnostics.h"
#include "kestrel/build_config.h"
#include "panel/ui/panel_root.h"
#include "panel/ui/radio_panel.h"
#include "shell/core/in_process_channel.h"
#include "shell/main/quit.h"
#include "shell/main/remote_control_actions.h"
#include "shell/main/shell_commands.h"
#include "shell/main/startup_hook.h"
#include "shell/main/tray.h"
#include "shell/main/window_events.h"
#include "shell/platform/activation_policy.h"
#include "shell/platform/cursor_locator.h"
#include "shell/platform/linux/dbus_remote_control.h"
#include "shell/platform/linux/portal_global_shortcuts.h"
#include "shell/platform/linux/xdg_url_opener.h"
#include "shell/platform/overlay_form.h"
#include "shell/platform/termination_signals.h"
#include "shell/platform/user_files.h"
#include "shell/platform/wayland/layer_surface_backend.h"
#include "shell/platform/wayland/wayland_session.h"
#include "shell/platform/x11/x11_event_tap.h"
#include "shell/platform/x11/x11_global_shortcuts.h"
#include "shell/platform/x11/x11_keymap.h"
#include "shell/platform/x11/x11_window_backend.h"
#include "shell/ptt/desktop/desktop_ptt.h"
#include "shell/ptt/ptt_commands.h"
#include "shell/ptt/ptt_service.h"
#include "shell/ptt/talk_mode.h"
#include "shell/window/cursor_poller.h"
#include "shell/window/overlay_backend.h"
#include "shell/window/overlay_fit.h"
#include "shell/window/overlay_widget.h"
#include "shell/window/placement.h"
#include "shell/window/screen_change_watch.h"
#include "shell/window/shaped_click_through.h"
#include "shell/window/toggle_shortcut.h"
#include "shell/window/user_place.h"

namespace kestrel::shell {
namespace {

// The program takes no arguments of its own. Qt is told which window system to use: X11
// (XWayland in a Wayland session without the layer shell), where the window setup, the
// cursor and global input all speak X11, or Wayland for the overlay as a layer surface.
char programName[] = "kestrel-radio";
char platformOption[] = "-platform";
char* qtArgv[] = {programName, platformOption, nullptr, nullptr};
int qtArgc = 3;

QIcon applicationIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    const QString dimension = QString::number(size);
    icon.addFile(":/icons/hicolor/" + dimension + "x" + dimension +
                 "/apps/net.kestrelradio.overlay.png");
  }
  return icon;
}

// The one place that knows every overlay form: a macOS window would be one more case here.
std::unique_ptr<OverlayBackend> make_overlay_backend(OverlayForm form,
                                                     const SessionFacts& session) {
  switch (form) {
    case OverlayForm::X11Window:
      return make_x11_window_backend(session.waylandDisplayNamed);
    case OverlayForm::WaylandLayer:
      return make_layer_surface_backend();
  }
  throw std::logic_error("unknown overlay form");
}

AppHandle makeAppHandle(WindowRegistry& windows, QApplication& qapp) {
  QPointer<QApplication> loop(&qapp);
  return AppHandle{
      .windows = &windows,
      .runOnMainThread =
          [loop](std::function<void()> task) {
            return loop && QMetaObject::invokeMethod(loop, std::move(task), Qt::QueuedConnection);
          },
      .exit =
          [loop](int status) {
            if (!loop) return false;
            QCoreApplication::exit(status);
            return true;
          },
      .configDirectory = user_config_directory,
  };
}

}  // namespace

int run_application() {
  // The session read once and the overlay's form chosen once: everything below asks the form.
  const SessionFacts session = read_session_facts();
  const OverlayChoice choice = choose_overlay_form(session);
  if (session.waylandDisplayNamed) diag("window", "the overlay is " + choice.why);
  const std::unique_ptr<OverlayBackend> form = make_overlay_backend(choice.form, session);
  auto toolkitPlatform = form->prepareToolkit();
  if (!toolkitPlatform) throw std::runtime_error(toolkitPlatform.error());
  // Qt may rearrange its arguments: they are the program's own, writable, for its lifetime.
  static std::string platformName;
  platformName = toolkitPlatform.value();
  qtArgv[2] = platformName.data();
  QApplication qapp(qtArgc, qtArgv);
  qapp.setApplicationName(build::kProductName);
  qapp.setApplicationVersion(build::kVersion);
  qapp.setOrganizationDomain(build::kBundleId);
  // Names the installed desktop entry, so launchers and task lists tie the window to it.
  QGuiApplication::setDesktopFileName(build::kBundleId);
  // A closed window only hides; the process ends through quit alone.
  qapp.setQuitOnLastWindowClosed(false);
  // The window's default icon, which the tray shows too.
  qapp.setWindowIcon(applicationIcon());

  // Never destroyed: "overlay-cursor", where the cursor is polled, looks the overlay up here
  // until the process ends.
  WindowRegistry& windows = *new WindowRegistry;
  AppHandle app = makeAppHandle(windows, qapp);

  // Registrations, in order: the global-shortcut service, then the toggle shortcut's state
  // (empty until start-up registers the default). The URL opener joins below.
  std::unique_ptr<GlobalShortcutService> shortcuts = make_x11_global_shortcuts();
  ToggleShortcut toggleShortcut;
  app.shortcuts = shortcuts.get();
  app.toggleShortcut = &toggleShortcut;
  UserPlace userPlace;
  app.place = &userPlace;

  // The command table, each module registering its own commands. The same channel carries
  // the shell's events; "ptt-emit" holds it, since that thread is never joined.
  auto channel = std::make_shared<InProcessChannel>(app.runOnMainThread);
  app.events = channel;
  XdgUrlOpener opener;
  auto quit = [&app] { quit_application(app); };

  // The overlay window's facilities in its form; they outlive the overlay widget.
  const std::unique_ptr<OverlayFacilities> facilities = form->makeFacilities();
  app.applyNativeWindowSetup = [&facilities](std::uintptr_t nativeWindow) {
    return facilities->applyNativeSetup(nativeWindow);
  };
  // Click-through by the window system's hit test where it has input shapes; the cursor is
  // polled elsewhere. Made below, once the overlay exists.
  std::unique_ptr<ShapedClickThrough> clickThrough;
  // Where push-to-talk is heard, and the desktop's own paths to it and to the toggle
  // shortcut. In an X11 session the X server hears every window: no desktop shortcut is
  // asked for there, since it would only take its key from the other applications.
  auto toggle = [&app](ShortcutState state, PressSource source) {
    on_toggle_shortcut(app, state, source);
  };
  const bool x11HearsEveryWindow = form->x11HearsEveryWindow();
  // How the global key keys the radio, kept beside the window's position.
  auto configDirectory = app.configDirectory ? app.configDirectory() : std::nullopt;
  TalkModeSetting talkMode(
      configDirectory ? std::optional(*configDirectory / build::kBundleId / kSettingsFileName)
                      : std::nullopt);
  std::unique_ptr<QObject> tray;  // ends before the application object
  DesktopPtt desktopPtt(
      {.ptt = &ptt_state(),
       .x11HearsEveryWindow = x11HearsEveryWindow,
       .events = channel,
       .toggle = toggle,
       .onStatus = [&tray](const std::string& status) { set_tray_status(tray.get(), status); },
       .talkMode = [&talkMode] { return talkMode.mode(); },
       .keymapSymbol = [](uint32_t macKeyCode) { return x11_keymap_symbol(macKeyCode); }});
  std::unique_ptr<DesktopShortcuts> desktopShortcuts;
  std::unique_ptr<RemoteControl> remoteControl = make_dbus_remote_control();
  talkMode.onChanged([&](TalkMode mode) {
    diag("ptt", std::string("talk mode: ") + talk_mode_name(mode));
    (void)channel->emitEvent("ptt://talk-mode", talk_mode_name(mode));
    remoteControl->talkModeChanged(talk_mode_name(mode));
    desktopPtt.talkModeChanged();
  });
  auto askForPttKey = [&] {
    if (desktopShortcuts) return desktopShortcuts->rebind();
    diag("ptt", "this desktop keeps no shortcuts for us: the X server hears the key itself");
  };

  // Drawn smaller to fit a short work area, the radio's place must hold all of it.
  RadioSize radioSize = RadioSize::Full;
  const StartupSteps startup{
      .setAccessoryPolicy = set_accessory_activation_policy,
      .buildTray = [&]() -> Result<void> {
        auto built = build_tray(app, quit, {.talkMode = &talkMode, .setKey = askForPttKey});
        if (!built) return fail(built.error());
        tray = std::move(built.value());
        return {};
      },
      .registerToggleShortcut =
          [&](const std::string& accelerator) {
            return register_toggle_shortcut(app, accelerator);
          },
      .placeWindow = [&] { restore_position(app, radioSize); },
      .applyOverlaySetup = [&] { apply_overlay_setup(app); },
      // Polling the cursor is for a window system without input shapes alone.
      .startOverlayCursor =
          [&] {
            if (!clickThrough) start_overlay_cursor(ThreadSpawner{}, app, make_cursor_locator);
          },
      .startPttService =
          [&] {
            start_ptt_service(ThreadSpawner{}, app, make_x11_event_tap({}, !x11HearsEveryWindow));
          },
      .startDesktopInput =
          [&] {
            desktopPtt.announce();
            if (!x11HearsEveryWindow) {
              desktopShortcuts = make_portal_global_shortcuts(build::kBundleId);
              desktopPtt.bind(*desktopShortcuts, toggleShortcut.shortcut());
            }
            if (auto started = remoteControl->start(
                    remote_control_actions(ptt_state(), app, toggle, &talkMode));
                !started) {
              diag("ptt", "session bus interface unavailable", started.error());
            }
          },
  };

  // The configuration's one window, visible at start without taking focus. The window sees
  // every drag go by, so that the release ending one is not taken for a click.
  DragWatch dragWatch;
  auto* panel = new panel::PanelRoot(nullptr, &dragWatch);
  panel->setShell([shell = channel.get()] { return shell; });
  OverlayWidget overlay(panel);
  overlay.setDragWatch(&dragWatch);
  overlay.onWindowEvent = [&](WindowEventKind kind) {
    if (kind == WindowEventKind::FocusGained) overlay_took_keyboard(ptt_state(), talkMode.mode());
    return handle_window_event(app, kOverlayLabel, kind);
  };
  auto radioOutline = [panel, &overlay] {
    return panel->radioOutline().translated(panel->mapTo(&overlay, QPointF(0, 0)));
  };
  facilities->dress(
      {.overlay = &overlay, .windows = &windows, .radioOutline = radioOutline, .onMoved = [&app] {
         handle_window_event(app, kOverlayLabel, WindowEventKind::Moved);
       }});
  dragWatch.follow(&facilities->dragger());
  QObject::connect(panel, &panel::PanelRoot::radioOutlineChanged, &overlay,
                   [&facilities] { facilities->outlineChanged(); });
  // The whole radio on every screen: on a work area shorter than the radio the window and
  // the radio in it are made smaller, by as little as fits.
  overlay.onFitChanged = [panel](const OverlayFit& fit) { panel->setRadioScale(fit.scale); };
  auto refit = [&app, &overlay, &radioSize] {
    auto window = overlay_window(app);
    if (!window) return;
    if (auto fit = fit_overlay_on(*window.value())) overlay.fitTo(*fit);
    radioSize = overlay.fit().scale < 1.0 ? RadioSize::Reduced : RadioSize::Full;
  };
  // No window manager moves the overlay: after a display goes or shrinks, we do.
  ScreenChangeWatch screens([&app, &refit, &radioSize] {
    refit();
    keep_on_a_display(app, radioSize);
  });
  // The radio slid out of the window: the game gets its keyboard back, as when it hides.
  QObject::connect(panel, &panel::PanelRoot::radioOutlineChanged, &overlay,
                   [radioOutline, &overlay] {
                     if (!radioOutline().intersects(QRectF(overlay.rect())))
                       overlay.giveFocusBack();
                   });
  // The native window exists for the start-up hook, which places it before it first shows,
  // so it never flashes at the desktop's corner.
  overlay.winId();
  if (auto attached = facilities->attach(); !attached) {
    throw std::runtime_error(attached.error());
  }
  if (InputShape* inputShape = facilities->inputShape()) {
    clickThrough =
        std::make_unique<ShapedClickThrough>(overlay, click_through_state(), *inputShape);
  }
  register_shell_commands(channel->commands(), app,
                          {.quit = quit,
                           .opener = &opener,
                           .clickSwitch = clickThrough.get(),
                           .pttBindingChanged = [&desktopPtt] { desktopPtt.announce(); }});
  desktopPtt.registerCommands(channel->commands());
  register_talk_mode_commands(channel->commands(), talkMode);

  // Sized for its display before it is placed, so a saved place is judged at that size.
  refit();
  // Dragged onto another display, the radio takes the size that display has room for.
  QObject::connect(overlay.windowHandle(), &QWindow::screenChanged, &overlay,
                   [&refit] { refit(); });
  if (auto started = run_startup_hook(startup); !started) {
    throw std::runtime_error(started.error());
  }
  overlay.show();
  // Logout or shutdown ends the program the way Quit does: the position saved first.
  const auto termination = watch_termination_signals(quit);
  // The radio starts once the window is up, as a page would once loaded.
  std::unique_ptr<panel::RadioPanel> radio;
  QMetaObject::invokeMethod(
      &qapp, [&] { radio = std::make_unique<panel::RadioPanel>(*panel, overlay); },
      Qt::QueuedConnection);
  const int status = qapp.exec();
  // "ptt-emit" is never joined: cut it (and every other thread) off the loop before the
  // application object goes.
  channel->close();
  radio.reset();
  clickThrough.reset();  // it follows the overlay's events, so it goes first
  windows.remove(kOverlayLabel);
  return status;
}

}  // namespace kestrel::shell
