#!/usr/bin/python3
"""`make install` and `make uninstall` into a temporary prefix (run as:
install_test.py SOURCE_DIR BUILD_DIR): the desktop file and the AppStream
metainfo validate, the desktop entry names the installed program by its
absolute path and is registered for Markdown, the program is stripped, the
manual page renders, the installed binary runs in browser mode from the
prefix and serves the page installed beside it, and uninstalling leaves the
prefix as it was: folders that were there stay, folders install made go,
caches included. The same through DESTDIR, as a packager installs, and the
Debian package `make deb` builds: its files, its declared dependencies, the
updater's marker, and lintian's verdict where lintian is installed."""
import json, os, shutil, subprocess, sys, tempfile, urllib.request

src, build = sys.argv[1], sys.argv[2]
APP_ID = "dev.plumeo.Plumeo"
TOKEN = "install-test-token-0123456789abcdef"


def make(*args, env=None):
    subprocess.run(["make", "-s", "-C", src, "BUILT=1", "BUILD=" + build, *args], check=True,
                   stdout=subprocess.DEVNULL, env=env)


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(d, n), folder)
                  for d, dirs, names in os.walk(folder) for n in dirs + names)


def desktop_entry(root):
    with open(f"{root}/share/applications/{APP_ID}.desktop") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def check_installed(root):
    subprocess.run(["desktop-file-validate", f"{root}/share/applications/{APP_ID}.desktop"], check=True)
    man = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", f"{root}/share/man/man1/plumeo.1.gz"],
                         capture_output=True, text=True, env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
    assert man.returncode == 0 and man.stderr == "" and "plumeo compile FILE" in man.stdout, man.stderr
    sections = subprocess.run(["readelf", "-S", "-W", f"{root}/bin/plumeo"], capture_output=True, text=True,
                              check=True).stdout
    assert ".debug_info" not in sections and ".symtab" not in sections, "the installed program is not stripped"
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
    entry = desktop_entry(prefix)
    assert entry["Exec"] == f"{prefix}/bin/plumeo %F" and entry["TryExec"] == f"{prefix}/bin/plumeo", entry
    with open(f"{prefix}/share/applications/mimeinfo.cache") as f:
        assert f"text/markdown={APP_ID}.desktop;" in f.read(), "the desktop database was not refreshed"
    assert os.path.isfile(f"{prefix}/share/icons/hicolor/icon-theme.cache"), "the icon cache was not refreshed"
    run_from(prefix, version, f"{tmp}/home")
    make("install", "PREFIX=" + prefix)  # a second install is still undone by one uninstall
    make("uninstall", "PREFIX=" + prefix)
    assert files_under(prefix) == [], files_under(prefix)
    print("ok: installed into a prefix, registered, ran from it, uninstalled to nothing")

    # Folders that were there before (a fresh machine's empty bin, another
    # program's applications folder) stay; that program's entry stays
    # registered and ours leaves the cache.
    shared = f"{tmp}/shared prefix"
    for folder in ["bin", "share/applications"]:
        os.makedirs(f"{shared}/{folder}")
    other = f"{shared}/share/applications/org.example.Other.desktop"
    with open(other, "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\nMimeType=text/markdown;\n")
    make("install", "PREFIX=" + shared)
    entry = desktop_entry(shared)
    assert entry["Exec"] == f'"{shared}/bin/plumeo" %F', entry
    make("uninstall", "PREFIX=" + shared)
    assert files_under(shared) == ["bin", "share", "share/applications", "share/applications/mimeinfo.cache",
                                   "share/applications/org.example.Other.desktop"], files_under(shared)
    with open(f"{shared}/share/applications/mimeinfo.cache") as f:
        cache = f.read()
    assert "org.example.Other.desktop" in cache and APP_ID not in cache, cache
    print("ok: uninstall keeps the folders it did not make and refreshes the caches")

    stage = f"{tmp}/stage"
    make("install", "DESTDIR=" + stage, "PREFIX=/usr")
    check_installed(stage + "/usr")
    assert desktop_entry(stage + "/usr")["Exec"] == "/usr/bin/plumeo %F"
    assert not os.path.exists(f"{stage}/usr/share/applications/mimeinfo.cache"), "a package registers on its target"
    make("uninstall", "DESTDIR=" + stage, "PREFIX=/usr")
    assert files_under(stage) == ["usr"], files_under(stage)
    print("ok: a packager's DESTDIR install and uninstall")

    # The package: fast compression here; `make deb` itself uses xz.
    out = f"{tmp}/deb"
    os.makedirs(out)
    make("deb", "DEB_OUT=" + out, env=dict(os.environ, DEB_COMPRESS="gzip"))
    [deb] = os.listdir(out)
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
    assert deb == f"plumeo_{version}_{arch}.deb", deb
    deb = f"{out}/{deb}"
    field = lambda name: subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True,
                                        check=True).stdout.strip()
    assert field("Version") == version
    depends = field("Depends")
    for needed in ["libwebkit2gtk-4.1-0", "libhunspell-1.7-0", "libcurl4", "hunspell-en-us", "fonts-noto-cjk", "pandoc",
                   "weasyprint"]:
        assert needed in depends, (needed, depends)
    unpacked = f"{tmp}/unpacked"
    subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
    check_installed(unpacked + "/usr")
    assert desktop_entry(unpacked + "/usr")["Exec"] == "/usr/bin/plumeo %F"
    for path in ["usr/lib/plumeo/packaged", "usr/share/doc/plumeo/copyright", "usr/share/doc/plumeo/changelog.gz"]:
        assert os.path.isfile(f"{unpacked}/{path}"), path
    assert not os.path.exists(f"{unpacked}/usr/lib/plumeo/install-record")
    listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
    assert all(" root/root " in line for line in listing.splitlines()), "files not owned by root"
    if shutil.which("lintian"):
        verdict = subprocess.run(["lintian", "--fail-on", "error,warning", deb], capture_output=True, text=True)
        assert verdict.returncode == 0, verdict.stdout + verdict.stderr
    print("ok: the Debian package")
