#!/usr/bin/python3
"""Prints the title (_NET_WM_NAME, else WM_NAME) of the mapped X window of
process PID. Exits 1 when the process has no window."""
import sys

from Xlib import X, display


def main():
    pid = int(sys.argv[1])
    d = display.Display()
    net_pid = d.intern_atom("_NET_WM_PID")
    net_name = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    stack = [d.screen().root]
    while stack:
        w = stack.pop()
        prop = w.get_full_property(net_pid, X.AnyPropertyType)
        if prop and prop.value[0] == pid and w.get_attributes().map_state == X.IsViewable:
            name = w.get_full_property(net_name, utf8)
            title = name.value.decode("utf-8") if name else w.get_wm_name()
            if title:
                print(title)
                sys.exit(0)
        stack.extend(w.query_tree().children)
    sys.exit(1)


main()
