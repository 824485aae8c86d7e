"""The world the radio lives in during a chaos run, every part private to the run: a session bus
with an unlocked keyring, a sound server with a null sink and source, an X server with a window
manager, the development CAD server behind the front door, and the radio itself. Each part can be
broken and mended by the faults."""
import hashlib
import json
import os
import signal
import subprocess
import threading
import time

from gi.repository import Gio, GLib

KEYRING_PASSWORD = b"kestrel-chaos-keyring"
SINK, SOURCE = "kestrel_null_out", "kestrel_null_mic"
DEMO_UNIT = "DEMO-3"
CHANNEL = "460.500"  # PH1 COMM, the first preset, where the demo unit talks
BUS_NAME = "net.kestrelradio.overlay"
BUS_PATH = "/net/kestrelradio/overlay"
# Every mode the display goes through: the screen's largest size is fixed when Xvfb starts.
MODES = {
    "1920x1080": "148.50 1920 2008 2052 2200 1080 1084 1089 1125",
    "1280x720": "74.25 1280 1390 1430 1650 720 725 730 750",
}
FULL_SCREEN = (1920, 1080)


def wait_until(condition, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return condition()


class World:
    def __init__(self, run_dir, radio_binary, sim_binary, origin_port, log):
        self.dir = run_dir
        self.radio_binary = radio_binary
        self.sim_binary = sim_binary
        self.origin_port = origin_port
        self.sim_port = origin_port + 1
        self.log = log  # log(text): a timestamped line in the run's event log
        self.home = os.path.join(run_dir, "home")
        self.runtime = os.path.join(run_dir, "runtime")
        for folder in (self.home, self.runtime):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.procs = {}
        self.radio = None
        self.radio_starts = []  # (monotonic time, pid)
        self.radio_exits = []  # (monotonic time, pid, status, expected)
        self.sim_lines = []  # (monotonic time, line)
        self.sim_token_arg = None
        self.admin_token = None
        self.display = None
        self.bus_address = None
        self.screen = FULL_SCREEN
        self.second_display = False
        self._radio_log = open(os.path.join(run_dir, "radio.log"), "ab")
        self._lock = threading.Lock()

    # --- the session bus and the keyring -------------------------------------------------
    def start_bus(self):
        config = os.path.join(self.dir, "bus.conf")
        bus_dir = os.path.join(self.dir, "bus")
        os.makedirs(bus_dir, exist_ok=True)
        with open(config, "w") as f:
            f.write(
                '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" '
                '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                f"<busconfig><type>session</type><listen>unix:dir={bus_dir}</listen>"
                '<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" '
                'eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>'
                "</busconfig>\n")
        bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork",
                                "--nopidfile", "--print-address=1"], stdout=subprocess.PIPE,
                               stderr=open(os.path.join(self.dir, "dbus.log"), "ab"))
        self.procs["bus"] = bus
        self.bus_address = bus.stdout.readline().decode().strip()
        if not self.bus_address:
            raise RuntimeError("dbus-daemon did not start")
        self.bus = Gio.DBusConnection.new_for_address_sync(
            self.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def desktop_env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WAYLAND"))}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                   DBUS_SESSION_BUS_ADDRESS=self.bus_address,
                   PULSE_SERVER="unix:" + os.path.join(self.dir, "pulse", "native"))
        if self.display:
            env["DISPLAY"] = self.display
        return env

    def unlock_keyring(self):
        """Unlocks the login keyring (starting the keyring daemon the first time)."""
        subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                       input=KEYRING_PASSWORD, env=self.desktop_env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=20, check=False)
        return wait_until(lambda: self.call_bus("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                GLib.Variant("(s)", ("org.freedesktop.secrets",)))
                          == (True,), 10)

    def unlock_running_keyring(self):
        """Unlocks the login keyring of the running daemon with its password, as the desktop's
        own unlock does, without a prompt."""
        opened = self.call_bus("org.freedesktop.secrets", "/org/freedesktop/secrets",
                               "org.freedesktop.Secret.Service", "OpenSession",
                               GLib.Variant("(sv)", ("plain", GLib.Variant("s", ""))))
        if not isinstance(opened, tuple):
            return False
        master = GLib.Variant("(o(oayays))", (
            "/org/freedesktop/secrets/collection/login",
            (opened[1], b"", KEYRING_PASSWORD, "text/plain")))
        answer = self.call_bus("org.freedesktop.secrets", "/org/freedesktop/secrets",
                               "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                               "UnlockWithMasterPassword", master)
        self.call_bus("org.freedesktop.secrets", opened[1], "org.freedesktop.Secret.Session",
                      "Close", None)
        return not isinstance(answer, GLib.Error)

    def keyring_locked(self):
        answer = self.call_bus("org.freedesktop.secrets",
                               "/org/freedesktop/secrets/collection/login",
                               "org.freedesktop.DBus.Properties", "Get",
                               GLib.Variant("(ss)", ("org.freedesktop.Secret.Collection",
                                                     "Locked")))
        return answer[0] if isinstance(answer, tuple) else None

    def lock_keyring(self):
        self.call_bus("org.freedesktop.secrets", "/org/freedesktop/secrets",
                      "org.freedesktop.Secret.Service", "Lock",
                      GLib.Variant("(ao)", (["/org/freedesktop/secrets/collection/login"],)))

    def token_digest(self):
        """A digest of the device token the radio keeps (never the token), "" when there is
        none, None when the keyring cannot be read now."""
        if self.keyring_locked() is not False:
            return None
        token = self.token_value()
        if token is None:
            return None
        return hashlib.sha256(token.encode()).hexdigest()[:12] if token else ""

    def token_value(self):
        """The token as the keyring holds it, "" when it holds none, None when it cannot be
        read (call it only while the keyring is unlocked)."""
        try:
            found = subprocess.run(["secret-tool", "search", "--all", "xdg:schema",
                                    "org.qt.keychain"], env=self.desktop_env(),
                                   capture_output=True, timeout=10, check=False)
        except subprocess.TimeoutExpired:
            return None
        for line in found.stdout.splitlines():
            if line.startswith(b"secret = "):
                return line.split(b" = ", 1)[1].decode()
        return "" if found.returncode in (0, 1) else None

    def call_bus(self, name, path, interface, method, args, timeout_ms=5000):
        try:
            reply = self.bus.call_sync(name, path, interface, method, args, None,
                                       Gio.DBusCallFlags.NONE, timeout_ms, None)
            return reply.unpack() if reply is not None else ()
        except GLib.Error as error:
            return error

    def start_accessibility_bus(self):
        """The accessibility bus a desktop has, so the LCD can be read as a screen reader does."""
        self.procs["a11y"] = subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
            env=self.desktop_env(), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.dir, "at-spi.log"), "ab"))
        return wait_until(lambda: self.call_bus(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",))) == (True,), 10)

    # --- the sound server -----------------------------------------------------------------
    def start_pulse(self):
        folder = os.path.join(self.dir, "pulse")
        os.makedirs(folder, exist_ok=True)
        socket = os.path.join(folder, "native")
        if os.path.exists(socket):
            os.unlink(socket)
        env = dict(PATH="/usr/bin:/bin", HOME=folder, XDG_RUNTIME_DIR=folder,
                   PULSE_RUNTIME_PATH=folder, PULSE_STATE_PATH=folder,
                   DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/kestrel-bus")
        log = open(os.path.join(self.dir, "pulseaudio.log"), "ab")
        self.procs["pulse"] = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
             "--realtime=no", "--high-priority=no", "--log-level=error", "--log-target=stderr",
             "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1",
             "-L", f"module-null-sink sink_name={SINK}",
             "-L", f"module-null-source source_name={SOURCE}"],
            env=env, stdout=log, stderr=log)
        if not wait_until(lambda: self.pactl("info").returncode == 0, 10):
            raise RuntimeError("pulseaudio did not start")

    def pactl(self, *args):
        return subprocess.run(["pactl", *args], env=self.desktop_env(), capture_output=True,
                              timeout=10, check=False)

    def unload_devices(self):
        listing = self.pactl("list", "short", "modules").stdout.decode()
        for line in listing.splitlines():
            fields = line.split("\t")
            if len(fields) > 2 and fields[1] in ("module-null-sink", "module-null-source"):
                self.pactl("unload-module", fields[0])

    def load_devices(self):
        self.pactl("load-module", "module-null-sink", f"sink_name={SINK}")
        self.pactl("load-module", "module-null-source", f"source_name={SOURCE}")

    # --- the display and its window manager -------------------------------------------------
    def start_x(self):
        read_end, write_end = os.pipe()
        self.procs["x"] = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "3200x1080x24",
             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.dir, "xvfb.log"), "ab"))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        for name, timing in MODES.items():
            self.xrandr("--newmode", name, *timing.split())
            self.xrandr("--addmode", "screen", name)
        self.set_screen(FULL_SCREEN, second=False)

    def xrandr(self, *args):
        return subprocess.run(["xrandr", *args], env=self.desktop_env(), capture_output=True,
                              timeout=10, check=False)

    def set_screen(self, size, second):
        """The screen at `size`, with a second display of 1280x1080 to its right or none."""
        width, height = size
        if self.second_display and not second:
            self.xrandr("--delmonitor", "side")
        mode = f"{width}x{height}"
        fb = f"{width + 1280}x{max(height, 1080)}" if second else mode
        self.xrandr("--fb", fb, "--output", "screen", "--mode", mode)
        if second and not self.second_display:
            self.xrandr("--setmonitor", "side", f"1280/340x1080/290+{width}+0", "none")
        self.screen, self.second_display = size, second

    def start_wm(self):
        self.procs["wm"] = subprocess.Popen(["openbox", "--sm-disable"], env=self.desktop_env(),
                                            stdout=subprocess.DEVNULL,
                                            stderr=open(os.path.join(self.dir, "openbox.log"),
                                                        "ab"))

    # --- the development CAD server ---------------------------------------------------------
    def start_sim(self):
        args = [self.sim_binary, "--port", str(self.sim_port), "--auto-approve",
                "--demo-talker", DEMO_UNIT + ":10"]
        if self.sim_token_arg:
            args += ["--unit", self.sim_token_arg]
        sim = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.procs["sim"] = sim
        if not sim.stdout.readline().startswith(b"listening on "):
            raise RuntimeError("kestrel-cad-sim did not start")
        self.admin_token = sim.stdout.readline().decode().split()[-1]
        threading.Thread(target=self._read_sim_log, args=(sim,), daemon=True).start()

    def _read_sim_log(self, sim):
        with open(os.path.join(self.dir, "cad-sim.log"), "a") as out:
            for raw in sim.stderr:
                line = raw.decode(errors="replace").rstrip()
                now = time.monotonic()
                with self._lock:
                    self.sim_lines.append((now, line))
                out.write(f"{now:.3f} {line}\n")
                out.flush()

    def keep_token_at_server(self, callsign):
        """The development server forgets pairings when it restarts; a real CAD does not.
        From now on every restart provisions the radio's token under its callsign."""
        token = self.token_value()
        if token:
            self.sim_token_arg = f"{token}={callsign}"
        return token is not None

    def sim_state(self):
        import urllib.request
        request = urllib.request.Request(f"http://127.0.0.1:{self.sim_port}/sim/state",
                                         headers={"X-Kestrel-Sim-Admin": self.admin_token or ""})
        try:
            with urllib.request.urlopen(request, timeout=2) as answer:
                return json.loads(answer.read())
        except Exception:
            return None

    # --- the radio ----------------------------------------------------------------------------
    def start_radio(self):
        env = self.desktop_env()
        env["QT_QPA_PLATFORM"] = "xcb"
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"  # as a desktop with a screen reader
        self._radio_log.write(f"==== start at {time.monotonic():.3f}\n".encode())
        self._radio_log.flush()
        self.radio = subprocess.Popen([self.radio_binary], env=env, stdout=self._radio_log,
                                      stderr=self._radio_log)
        self.radio_starts.append((time.monotonic(), self.radio.pid))
        self.log(f"radio started (pid {self.radio.pid})")

    def stop_radio(self, expected=True):
        with self._lock:
            radio, self.radio = self.radio, None  # no longer watched for an exit of its own
        if radio is None:
            return None
        radio.send_signal(signal.SIGTERM)
        try:
            status = radio.wait(15)
        except subprocess.TimeoutExpired:
            radio.kill()
            status = radio.wait()
            self.log("radio did not end within 15 s of SIGTERM: killed")
            status = "hung"
        self.radio_exits.append((time.monotonic(), radio.pid, status, expected))
        return status

    def check_radio_alive(self):
        """Records an exit nobody asked for (a crash); True while the radio runs."""
        with self._lock:
            radio = self.radio
            if radio is None:
                return False
            status = radio.poll()
            if status is None:
                return True
            self.radio = None
        self.radio_exits.append((time.monotonic(), radio.pid, status, False))
        self.log(f"radio ended by itself with status {status}")
        return False

    def radio_window(self):
        """(x, y, width, height) of the radio's visible window, or None."""
        radio = self.radio
        if radio is None:
            return None
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(radio.pid)],
                               env=self.desktop_env(), capture_output=True, timeout=10,
                               check=False)
        for wid in found.stdout.split():
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid],
                                      env=self.desktop_env(), capture_output=True, timeout=10,
                                      check=False).stdout.decode()
            values = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
            try:
                box = tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            except (KeyError, ValueError):
                continue
            if box[2] > 100 and box[3] > 300:
                return box
        return None

    def saved_position(self):
        path = os.path.join(self.home, ".config/net.kestrelradio.overlay/window-position.json")
        try:
            with open(path) as f:
                place = json.load(f)
            return place["x"], place["y"]
        except (OSError, ValueError, KeyError, TypeError):
            return None

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.desktop_env(), capture_output=True,
                              timeout=10, check=False).returncode == 0

    # --- the end ------------------------------------------------------------------------------
    def stop_all(self):
        self.stop_radio()
        for name in ("lcd", "a11y", "wm", "sim", "pulse", "x", "bus"):
            proc = self.procs.get(name)
            if proc and proc.poll() is None:
                try:
                    proc.send_signal(signal.SIGCONT)
                    proc.terminate()
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
        keyring = self.keyring_pid()
        if keyring:
            try:
                os.kill(keyring, signal.SIGTERM)
            except ProcessLookupError:
                pass

    def keyring_pid(self):
        return getattr(self, "_keyring_pid", None)

    def remember_keyring_pid(self):
        answer = self.call_bus("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                               GLib.Variant("(s)", ("org.freedesktop.secrets",)))
        if isinstance(answer, tuple) and answer:
            self._keyring_pid = answer[0]
