#!/usr/bin/python3
"""Types into the window of process PID through XTest, as a writer's keyboard
would, at a typist's pace. Each further argument is a chord ("Return",
"ctrl+End", "ctrl+s") or, when it holds a space or is a single character,
text typed key by key. Exits 1 when the process has no window.
Run as: window_keys.py PID KEYS..."""
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import xtest

from xwindows import windows_of

KEY_GAP_S = 0.03
MODIFIERS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}
NAMED = {" ": "space", ".": "period", ",": "comma", "-": "minus"}


def press(d, keysyms):
    codes = [d.keysym_to_keycode(XK.string_to_keysym(k)) for k in keysyms]
    for code in codes:
        xtest.fake_input(d, X.KeyPress, code)
    for code in reversed(codes):
        xtest.fake_input(d, X.KeyRelease, code)
    d.sync()
    time.sleep(KEY_GAP_S)


def chord(keys):
    *mods, key = keys.split("+")
    return [MODIFIERS[m] for m in mods] + [key]


def char(c):
    name = NAMED.get(c, c)
    return ["Shift_L", name] if c.isupper() else [name]


def main():
    d = display.Display()
    window = next(windows_of(d, int(sys.argv[1])), None)
    if window is None:
        sys.exit(1)
    # Without a window manager nobody hands the window the keyboard.
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    for arg in sys.argv[2:]:
        if " " in arg or len(arg) == 1:
            for c in arg:
                press(d, char(c))
        else:
            press(d, chord(arg))


main()
