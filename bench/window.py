#!/usr/bin/python3
"""The desktop window with a 1 MB essay, each build and setting side by side
in one run: exec → first paint of the document (the first frame that already
shows what the settled window shows), whether anything else (such as the
start page) was painted on the way, whether the area a closed menu covered
is left unpainted (runs where it was / runs where a menu opened), and the memory of the whole window (PSS
summed over plumeo and its WebKit processes, from /proc/PID/smaps_rollup).
Run inside a virtual display and a private bus:
  dbus-run-session -- xvfb-run -a -s '-screen 0 1920x1080x24' bench/window.py [PLUMEO…]
(default build/plumeo; PLUMEO,UI_DIR serves the page from UI_DIR, for an
older build's page). Each runs as is and with WEBKIT_DISABLE_COMPOSITING_MODE=1."""
import hashlib, os, signal, statistics, subprocess, sys, tempfile, time

from Xlib import X, XK, display
from Xlib.ext import xtest
from Xlib.error import XError

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from xwindows import windows_of  # noqa: E402

RUNS = int(os.environ.get("BENCH_RUNS", "3"))
WATCH = 4.0
ROW = 4
TRACE = os.environ.get("BENCH_TRACE")  # print every frame; a folder: save them there too  # seconds of frames after exec; the 1 MB essay settles well before


def essay(path):
    para = "The argument turns on whether the premise holds, and the reply must be careful. 论证的关键在于前提是否可靠。\n"
    with open(path, "w") as f:
        f.write("Preface.\n")
        for i in range(2000):
            f.write(f"\n{'#' if i % 10 == 0 else '##'} Section {i}\n\n{para * 4}")


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    out, stack = [], [pid]
    while stack:
        p = stack.pop()
        out.append(p)
        stack.extend(children.get(p, []))
    return out


def pss_mb(pid):
    total = 0
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def find_window(d, pid):
    try:
        for w in windows_of(d, pid):
            if w.get_geometry().width >= 200:
                return w
    except XError:
        pass  # a window went away while the tree was walked
    return None


def frame(d, w):
    try:
        g = w.get_geometry()
        img = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
    except XError:
        return None
    global ROW
    ROW = g.width * 4
    return hashlib.blake2b(img.data, digest_size=16).digest(), img.data


def similar(a, b):
    # The left part of the window (the top bar, the outline's titles) as the
    # settled frame's: the document is drawn; its word counts (further right),
    # a caret or a hint may still change.
    if len(a) != len(b):
        return False
    left = ROW * 2 // 5 // 4 * 4
    rows = [a[i:i + left] == b[i:i + left] for i in range(0, len(a), ROW)]
    return sum(rows) >= 0.9 * len(rows)


def drawn(a):
    # More than the menu bar over an empty page: rows that are not one colour.
    rows = [a[i:i + ROW] for i in range(0, len(a), ROW)]
    return sum(r != r[:4] * (ROW // 4) for r in rows) > 0.05 * len(rows)


def region(data, top, bottom, width):
    return [data[y * ROW:y * ROW + width * 4] for y in range(top, bottom)]


def menu_leaves_blank(d, window):
    """Opens the File menu with a click, closes it with Escape and compares
    the area it covered with the same area before: None when no menu opened."""
    root = d.screen().root
    at = window.translate_coords(root, 0, 0)
    x, y = -at.x, -at.y

    def screen():
        # What the screen shows there, not what the window holds.
        return root.get_image(x, y, ROW // 4, 300, X.ZPixmap, 0xFFFFFFFF).data

    def press(kind, detail, **where):
        xtest.fake_input(d, kind, detail, **where)
        d.sync()

    before = screen()
    press(X.MotionNotify, 0, x=x + 84, y=y + 12)
    press(X.ButtonPress, 1)
    press(X.ButtonRelease, 1)
    time.sleep(0.6)
    shown = screen()
    escape = d.keysym_to_keycode(XK.string_to_keysym("Escape"))
    press(X.KeyPress, escape)
    press(X.KeyRelease, escape)
    time.sleep(0.6)
    after = screen()
    area = (26, 200, 300)
    if region(shown, *area) == region(before, *area):
        return None
    same = sum(a == b for a, b in zip(region(after, *area), region(before, *area)))
    return same < 0.9 * (area[1] - area[0])


def one_run(plumeo, env, file):
    d = display.Display()
    start = time.monotonic()
    proc = subprocess.Popen([plumeo, file], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    frames = []
    try:
        window = None
        while time.monotonic() - start < WATCH:
            window = window or find_window(d, proc.pid)
            f = window and frame(d, window)
            if f and (not frames or frames[-1][1] != f[0]):
                frames.append((time.monotonic() - start, f[0], f[1]))
        memory = pss_mb(proc.pid)
        blank = menu_leaves_blank(d, window) if window else None
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        d.close()
    if not frames:
        return None
    final = frames[-1][2]
    if TRACE:
        for t, _, data in frames:
            same = sum(data[i:i + ROW] == final[i:i + ROW] for i in range(0, len(data), ROW)) * ROW / len(data)
            print(f"  {t * 1000:6.0f} ms  drawn {drawn(data)!s:5}  as settled {similar(data, final)!s:5}  rows {same:.2f}")
            if os.path.isdir(TRACE):
                from PIL import Image
                size = (ROW // 4, len(data) // ROW)
                Image.frombytes("RGB", size, data, "raw", "BGRX").save(f"{TRACE}/{t * 1000:05.0f}.png")
    first = next(t for t, _, data in frames if similar(data, final))
    # Frames drawn before the document: anything else shown on the way.
    others = sum(1 for t, _, data in frames if t < first and drawn(data))
    return first * 1000, others, memory, blank


def main():
    binaries = sys.argv[1:] or [os.path.join(os.path.dirname(__file__), "..", "build", "plumeo")]
    with tempfile.TemporaryDirectory() as tmp:
        file = f"{tmp}/essay.md"
        essay(file)
        print(f"essay: {os.path.getsize(file)} bytes, {RUNS} runs each")
        print(f"{'build':40} {'compositing':12} {'first paint ms':>15} {'other frames':>13} {'PSS MB':>8} {'menu leaves blank':>18}")
        for arg in binaries:
            plumeo, _, ui = arg.partition(",")
            plumeo = os.path.abspath(plumeo)
            for compositing in (True, False):
                results = []
                for n in range(RUNS):
                    home = f"{tmp}/home-{n}"
                    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
                               XDG_CACHE_HOME=f"{home}/cache", LANG="en_US.UTF-8")
                    env.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
                    env.pop("PLUMEO_UI_DIR", None)
                    if ui:
                        env["PLUMEO_UI_DIR"] = os.path.abspath(ui)
                    if not compositing:
                        env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
                    os.makedirs(home, exist_ok=True)
                    r = one_run(plumeo, env, file)
                    if r:
                        results.append(r)
                if not results:
                    print(f"{arg[-40:]:40} no window")
                    continue
                paint = statistics.median(r[0] for r in results)
                others = max(r[1] for r in results)
                mem = statistics.median(r[2] for r in results)
                blank = f"{sum(r[3] is True for r in results)}/{sum(r[3] is not None for r in results)}"
                print(f"{arg[-40:]:40} {'as is' if compositing else 'env off':12} {paint:15.0f} {others:13d} {mem:8.0f} {blank:>18}")


main()
