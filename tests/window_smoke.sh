#!/bin/bash
# The desktop window end to end, under a virtual display and a private
# session bus (run as: dbus-run-session -- xvfb-run -a window_smoke.sh PLUMEO):
# the page starts in the locale's language (Chinese, then English), runs no
# script planted in its markup (its policy holds in the window), loads
# and answers a command, `plumeo FILE` opens FILE, a screenshot shows it,
# words typed on through Ctrl+S reach the file, a second `plumeo OTHER`
# hands OTHER over to the first, which switches to it, and a close request
# ends the process through the exit handshake (well before the 7.2 s fallback).
set -u
plumeo=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'kill -KILL "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache
export WEBKIT_DISABLE_COMPOSITING_MODE=1 PLUMEO_LOG=debug
# Under a sanitizer build, GTK's and WebKit's process-lifetime allocations are not ours to report.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
mkdir -p "$HOME" && printf '# essay\n\nA first paragraph.\n' > "$tmp/essay.md"
printf '# other\n\nAnother essay.\n' > "$tmp/other.md"
log=$tmp/log

fail() { echo "FAIL: $*"; echo "--- plumeo's log:"; cat "$log"; exit 1; }
# Waits up to $2 tenths of a second for the log to hold $1.
wait_log() { for _ in $(seq "$2"); do grep -q -- "$1" "$log" && return 0; sleep 0.1; done; return 1; }

# Waits up to $2 tenths of a second for the window of $pid to be titled $1.
wait_title() {
  for _ in $(seq "$2"); do
    [ "$(/usr/bin/python3 "$here/window_title.py" "$pid" 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# A Chinese desktop starts the page in Chinese: the page titles the window in its language.
env -u LC_ALL -u LC_MESSAGES LANG=zh_CN.UTF-8 "$plumeo" 2>"$log" &
pid=$!
wait_log "command shell_window_title answered ok" 300 || fail "the page under a Chinese locale did not load"
wait_title "羽笔" 50 || fail "under LANG=zh_CN.UTF-8 the page titled the window $(/usr/bin/python3 "$here/window_title.py" "$pid")"
/usr/bin/python3 "$here/window_close.py" "$pid" || fail "no window to close"
for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the Chinese run outlived its close"
wait "$pid"
echo "ok: a Chinese locale starts the page in Chinese"

# The page's policy holds in the window: markup that reaches the page cannot run
# script. A copy of the page carries an inline script that would call a command.
cp -r "$here/../ui/dist" "$tmp/ui"
sed -i 's|<body>|<body><script>window.webkit.messageHandlers.plumeo.postMessage({cmd: "inline_script_ran", args: {}})</script>|' "$tmp/ui/index.html"
grep -q inline_script_ran "$tmp/ui/index.html" || fail "could not plant the inline script"
PLUMEO_UI_DIR=$tmp/ui "$plumeo" 2>"$log" &
pid=$!
wait_log "command shell_window_title answered ok" 300 || fail "the page with a planted script did not load"
sleep 0.5
grep -q inline_script_ran "$log" && fail "an inline script ran in the window"
/usr/bin/python3 "$here/window_close.py" "$pid" || fail "no window to close"
for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the run with a planted script outlived its close"
wait "$pid"
echo "ok: the window's page runs no inline script"

# The rest runs under an English locale, which the page follows as well.
export LANG=en_US.UTF-8
unset LC_ALL LC_MESSAGES
rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
"$plumeo" "$tmp/essay.md" 2>"$log" &
pid=$!
wait_log "page loaded" 300 || fail "the page did not load"
wait_log "command shell_window_title answered ok" 100 || fail "the page's first command got no answer"
wait_title "Plumeo" 50 || fail "under LANG=en_US.UTF-8 the page titled the window $(/usr/bin/python3 "$here/window_title.py" "$pid")"

# Opening a document makes its sidecar folder beside it.
wait_file() { for _ in $(seq "$2"); do [ -e "$1" ] && return 0; sleep 0.1; done; return 1; }
wait_file "$tmp/essay.vx" 100 || fail "plumeo essay.md did not open essay.md"
echo "ok: plumeo FILE opens the file"

sleep 0.5  # let the first frame reach the screen
shot=${SMOKE_SCREENSHOT:-$tmp/window.png}
import -window root "$shot" || fail "no screenshot"
colours=$(convert "$shot" -format %k info:)
[ "$colours" -gt 8 ] || fail "the screenshot is blank ($colours colours)"
echo "screenshot: $shot ($colours colours)"

# Ctrl+S in the middle of a sentence, on a file whose headings have no ids
# yet: the editor keeps the keyboard and the words typed on reach the file.
wait_text() { for _ in $(seq "$2"); do grep -q -- "$1" "$tmp/essay.md" && return 0; sleep 0.1; done; return 1; }
# Return opens the section for writing; on a slow build (the sanitizers on two
# cores) the editor takes its time to appear, and keys sent before it lands elsewhere.
/usr/bin/python3 "$here/window_keys.py" "$pid" Return || fail "no window to type into"
sleep 1
/usr/bin/python3 "$here/window_keys.py" "$pid" ctrl+End " one" ctrl+s " two three" ctrl+s " four" ||
  fail "no window to type into"
wait_text "^ one two three four$" 100 || fail "the words typed around Ctrl+S did not all reach the file: $(cat "$tmp/essay.md")"
grep -q "^# essay <!-- vx:" "$tmp/essay.md" || fail "the save did not give the heading its id: $(cat "$tmp/essay.md")"
echo "ok: the words typed on after Ctrl+S reach the file"

# A relative path, resolved against the second launch's working folder.
(cd "$tmp" && timeout 20 "$plumeo" other.md 2>>"$log") || fail "a second launch did not hand over to the first"
kill -0 "$pid" || fail "the first instance ended on the second launch"
wait_file "$tmp/other.vx" 100 || fail "the first instance did not open the file a second launch handed it"
echo "ok: a second plumeo OTHER hands OTHER to the first instance"

start=$(date +%s%N)
/usr/bin/python3 "$here/window_close.py" "$pid" || fail "no window to close"
wait_log "command exit_ack answered ok" 50 || fail "the page did not acknowledge the quit"
for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the process outlived the handshake"
wait "$pid"; status=$?
took=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$took" -lt 6000 ] || fail "the quit took ${took} ms: the page's handshake did not end it"
[ "$(grep -c 'command exit_now answered ok' "$log")" -ge 2 ] || fail "the page did not permit the exit twice"
echo "ok: closed through the handshake in ${took} ms"
