#!/usr/bin/python3
"""Prints the title (_NET_WM_NAME, else WM_NAME) of the mapped X window of
process PID. Exits 1 when the process has no window."""
import sys

from Xlib import display

from xwindows import windows_of


def main():
    d = display.Display()
    net_name = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    for w in windows_of(d, int(sys.argv[1])):
        name = w.get_full_property(net_name, utf8)
        title = name.value.decode("utf-8") if name else w.get_wm_name()
        if title:
            print(title)
            sys.exit(0)
    sys.exit(1)


main()
