"""The mapped X windows of a process, found by their _NET_WM_PID, for the
window tests' helpers."""
from Xlib import X


def windows_of(d, pid):
    net_pid = d.intern_atom("_NET_WM_PID")
    stack = [d.screen().root]
    while stack:
        w = stack.pop()
        prop = w.get_full_property(net_pid, X.AnyPropertyType)
        if prop and prop.value[0] == pid and w.get_attributes().map_state == X.IsViewable:
            yield w
        stack.extend(w.query_tree().children)
