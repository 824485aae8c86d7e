#!/usr/bin/python3
# A pointer for headless Wayland compositors, which have no input devices of their own: it joins
# the seat as a virtual pointer (wlroots' zwlr_virtual_pointer_v1 on sway, KWin's
# org_kde_kwin_fake_input on kwin_wayland) and plays the steps it is given, in output pixels:
#   wayland_input.py wlr|kde WIDTHxHEIGHT move X Y press by DX DY release ...
# "move" goes to a point, "by" moves as a mouse does (relative motion, which is what a drag
# follows on some compositors); "press" and "release" are the left button; each step is followed by a short pause so that
# clients see the pointer arrive before it presses. It speaks the wire protocol itself, so
# that it needs nothing but Python. Exits 1 when the compositor offers no such pointer.
import os
import socket
import struct
import sys
import time

BTN_LEFT = 0x110


class Connection:
    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2
        self.buffer = b""
        self.globals = {}

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload)

    def roundtrip(self, registry=None):
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))  # wl_display.sync
        while True:
            while len(self.buffer) < 8:
                chunk = self.sock.recv(4096)
                if not chunk:
                    raise SystemExit("the compositor closed the connection")
                self.buffer += chunk
            obj, word = struct.unpack_from("<II", self.buffer)
            size, opcode = word >> 16, word & 0xFFFF
            while len(self.buffer) < size:
                self.buffer += self.sock.recv(4096)
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if obj == 1 and opcode == 0:  # wl_display.error
                raise SystemExit("protocol error: " + body[12:].split(b"\0")[0].decode())
            if obj == registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", body)
                interface = body[8 : 8 + length - 1].decode()
                version = struct.unpack_from("<I", body, 8 + (length + 3) // 4 * 4)[0]
                self.globals[interface] = (name, version)
            if obj == callback:
                return


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def fixed(value):
    return struct.pack("<i", int(round(value * 256)))


def millis():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


def main():
    kind, size, steps = sys.argv[1], sys.argv[2], sys.argv[3:]
    width, height = (int(v) for v in size.split("x"))
    wl = Connection()
    registry = wl.new_id()
    wl.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    wl.roundtrip(registry)

    interface = {"wlr": "zwlr_virtual_pointer_manager_v1", "kde": "org_kde_kwin_fake_input"}[kind]
    if interface not in wl.globals:
        print(f"{interface} is not offered", file=sys.stderr)
        return 1
    name, version = wl.globals[interface]
    bound = wl.new_id()
    wanted = min(version, 1 if kind == "wlr" else 4)
    wl.send(registry, 0, struct.pack("<I", name) + string(interface) + struct.pack("<II", wanted, bound))
    if kind == "wlr":
        pointer = wl.new_id()
        wl.send(bound, 0, struct.pack("<II", 0, pointer))  # create_virtual_pointer(seat: none)

        def move(x, y):
            wl.send(pointer, 1, struct.pack("<IIIII", millis(), x, y, width, height))
            wl.send(pointer, 4, struct.pack("<I", millis()))  # frame

        def move_by(dx, dy):
            wl.send(pointer, 0, struct.pack("<I", millis()) + fixed(dx) + fixed(dy))
            wl.send(pointer, 4, struct.pack("<I", millis()))

        def button(pressed):
            wl.send(pointer, 2, struct.pack("<III", millis(), BTN_LEFT, 1 if pressed else 0))
            wl.send(pointer, 4, struct.pack("<I", millis()))
    else:
        pointer = bound
        wl.send(pointer, 0, string("kestrel tests") + string("injects pointer input"))

        def move(x, y):
            wl.send(pointer, 9, fixed(x) + fixed(y))  # pointer_motion_absolute

        def move_by(dx, dy):
            wl.send(pointer, 1, fixed(dx) + fixed(dy))  # pointer_motion

        def button(pressed):
            wl.send(pointer, 2, struct.pack("<II", BTN_LEFT, 1 if pressed else 0))

        def key(code, pressed):
            wl.send(pointer, 10, struct.pack("<II", code, 1 if pressed else 0))  # keyboard_key

    wl.roundtrip()
    # The seat gains its pointer now: give clients a moment to take it up.
    time.sleep(0.3)
    i = 0
    while i < len(steps):
        if steps[i] in ("move", "by"):
            (move if steps[i] == "move" else move_by)(int(steps[i + 1]), int(steps[i + 2]))
            i += 3
        elif steps[i] in ("keydown", "keyup"):
            key(int(steps[i + 1]), steps[i] == "keydown")
            i += 2
        else:
            button(steps[i] == "press")
            i += 1
        wl.roundtrip()
        time.sleep(0.08)
    time.sleep(0.2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
