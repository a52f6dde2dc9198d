#!/usr/bin/python3
"""`make install` and `make uninstall` into a temporary prefix (run as:
install_test.py SOURCE_DIR BUILD_DIR): the desktop file and the AppStream
metainfo validate, the installed binary runs in browser mode from the prefix
and serves the page installed beside it, and uninstalling leaves the prefix
empty. The same through DESTDIR, as a packager installs."""
import json, os, subprocess, sys, tempfile, urllib.request

src, build = sys.argv[1], sys.argv[2]
APP_ID = "dev.plumeo.Plumeo"
TOKEN = "install-test-token-0123456789abcdef"


def make(*args):
    subprocess.run(["make", "-s", "-C", src, "BUILT=1", "BUILD=" + build, *args], check=True,
                   stdout=subprocess.DEVNULL)


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(d, n), folder)
                  for d, dirs, names in os.walk(folder) for n in dirs + names)


def check_installed(root):
    subprocess.run(["desktop-file-validate", f"{root}/share/applications/{APP_ID}.desktop"], check=True)
    subprocess.run(["appstreamcli", "validate", "--no-net", f"{root}/share/metainfo/{APP_ID}.metainfo.xml"],
                   check=True, stdout=subprocess.DEVNULL)
    for size in ["16x16", "48x48", "256x256", "512x512"]:
        assert os.path.isfile(f"{root}/share/icons/hicolor/{size}/apps/{APP_ID}.png"), size
    assert os.path.isfile(f"{root}/share/icons/hicolor/scalable/apps/{APP_ID}.svg")
    version = os.readlink(f"{root}/lib/plumeo/current")
    assert os.path.isfile(f"{root}/lib/plumeo/{version}/ui/index.html")
    # The window is a module the program loads from beside itself.
    assert os.path.isfile(f"{root}/lib/plumeo/{version}/plumeo-window.so")
    assert os.readlink(f"{root}/bin/plumeo") == "../lib/plumeo/current/plumeo"
    return version


def run_from(prefix, version, home):
    # The page served must be the installed one, not the build's.
    index = f"{prefix}/lib/plumeo/{version}/ui/index.html"
    with open(index, "a") as f:
        f.write("<!-- installed copy -->\n")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
               PLUMEO_TOKEN=TOKEN)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("PLUMEO_UI_DIR", None)
    proc = subprocess.Popen([f"{prefix}/bin/plumeo", "serve", "--port", "0"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    try:
        line = proc.stdout.readline()
        assert line.startswith("Plumeo serving at http://127.0.0.1:"), line
        base = line.split(" at ")[1].split("/#")[0]
        page = urllib.request.urlopen(base + "/", timeout=10).read().decode()
        assert "<!-- installed copy -->" in page, "the installed binary did not serve the installed page"
        req = urllib.request.Request(base + "/ipc/shell_app_version", data=b"{}", method="POST",
                                     headers={"Authorization": "Bearer " + TOKEN, "Content-Type": "application/json"})
        answer = json.loads(urllib.request.urlopen(req, timeout=10).read())
        assert answer == {"ok": version}, answer
    finally:
        proc.kill()
        proc.wait()


with tempfile.TemporaryDirectory() as tmp:
    prefix = f"{tmp}/prefix"
    os.makedirs(prefix)
    make("install", "PREFIX=" + prefix)
    version = check_installed(prefix)
    run_from(prefix, version, f"{tmp}/home")
    make("uninstall", "PREFIX=" + prefix)
    assert files_under(prefix) == [], files_under(prefix)
    print("ok: installed into a prefix, ran from it, uninstalled to nothing")

    stage = f"{tmp}/stage"
    make("install", "DESTDIR=" + stage, "PREFIX=/usr")
    check_installed(stage + "/usr")
    make("uninstall", "DESTDIR=" + stage, "PREFIX=/usr")
    assert files_under(stage) == ["usr"], files_under(stage)
    print("ok: a packager's DESTDIR install and uninstall")
