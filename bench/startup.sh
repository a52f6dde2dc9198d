#!/bin/bash
# The command line's start-up beside its floor, in one run: `plumeo --version`
# against `cmark --version`, and `plumeo compile` of a 100 KB essay against
# `cmark` on the same file (both parse it whole; cmark is the plain parser).
# Needs hyperfine and cmark (apt-get install hyperfine cmark).
# Run as: bench/startup.sh [PLUMEO…]   (default build/plumeo; several
# builds, e.g. an older one, run side by side in the same table)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || set -- "$here/../build/plumeo"
for tool in hyperfine cmark; do
  command -v "$tool" >/dev/null || { echo "bench/startup.sh needs $tool (apt-get install $tool)" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
mkdir -p "$HOME"
# About 100 KB: 200 sections of a few paragraphs, English and Chinese.
essay=$tmp/essay.md
{
  echo "Preface."
  for i in $(seq 0 199); do
    printf '\n%s Section %d\n\n' "$([ $((i % 10)) = 0 ] && echo '#' || echo '##')" "$i"
    for _ in 1 2 3 4; do
      echo "The argument turns on whether the premise holds, and the reply must be careful. 论证的关键在于前提是否可靠。"
    done
  done
} > "$essay"
echo "essay: $(stat -c %s "$essay") bytes"
runs=(-n 'cmark --version' 'cmark --version' -n 'cmark essay' "cmark $essay")
for build in "$@"; do
  plumeo=$(readlink -f "$build")
  echo "$plumeo loads $(ldd "$plumeo" | wc -l) libraries at start-up"
  runs+=(-n "$build --version" "$plumeo --version" -n "$build compile essay" "$plumeo compile $essay")
done
hyperfine -N --warmup 20 --min-runs 200 --export-markdown "$tmp/table.md" "${runs[@]}" >/dev/null
cat "$tmp/table.md"
