#!/usr/bin/python3
# Keys for a headless mutter's session: pressed through mutter's remote-desktop interface on the
# session bus, as a remote-desktop client presses them. It reaches every window the compositor
# has the focus on, native Wayland windows included, which take no keys from any other path in
# a headless mutter.
# Usage: remote_keys.py HOLD_MS KEY...; KEY is an X keysym name of the table below. Each key is
# held HOLD_MS, with that much time after its release.
import sys
import time

from gi.repository import Gio, GLib

# The keysyms of the keys the scenarios press.
keysyms = {
    "Return": 0xFF0D,
    "Escape": 0xFF1B,
    "F1": 0xFFBE,
    "F2": 0xFFBF,
    "Left": 0xFF51,
    "space": 0x20,
    "a": 0x61,
    "n": 0x6E,
    "Shift_L": 0xFFE1,
}

bus_name = "org.gnome.Mutter.RemoteDesktop"
# How long the session is given to start before its first key, in seconds: the first key of a
# session that has only just started is dropped.
settle_s = 0.3


def call(bus, path, interface, method, args=None, reply=None):
    return bus.call_sync(bus_name, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 5000, None)


def main():
    hold_s = int(sys.argv[1]) / 1000
    keys = sys.argv[2:]
    unknown = [key for key in keys if key not in keysyms]
    if unknown:
        sys.exit("unknown keys: " + " ".join(unknown))
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    (session,) = call(bus, "/org/gnome/Mutter/RemoteDesktop", bus_name, "CreateSession",
                      reply="(o)").unpack()
    session_interface = bus_name + ".Session"
    call(bus, session, session_interface, "Start")
    time.sleep(settle_s)
    # A key of no meaning to the show first: the session's first key goes nowhere.
    for key in ["Shift_L"] + keys:
        for pressed in (True, False):
            call(bus, session, session_interface, "NotifyKeyboardKeysym",
                 GLib.Variant("(ub)", (keysyms[key], pressed)))
            time.sleep(hold_s)
    # A key that ends the show ends mutter too, which runs the show as its session's program:
    # then there is no session left to stop.
    try:
        call(bus, session, session_interface, "Stop")
    except GLib.Error:
        pass


if __name__ == "__main__":
    main()
