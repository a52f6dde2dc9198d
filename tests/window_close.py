#!/usr/bin/python3
"""Asks the X window of process PID to close, as a window manager does:
a WM_DELETE_WINDOW message. Exits 1 when the process has no window."""
import sys

from Xlib import X, display, protocol

from xwindows import windows_of


def main():
    pid = int(sys.argv[1])
    d = display.Display()
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    found = False
    for w in windows_of(d, pid):
        if delete not in (w.get_wm_protocols() or []):
            continue
        event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        found = True
    d.flush()
    sys.exit(0 if found else 1)


main()
