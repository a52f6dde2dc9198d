#!/usr/bin/env bash
# `make install` and `make uninstall`: lays down the layout the updater
# switches and registers it with the desktop, then takes away exactly that.
#   install.sh install|uninstall
# From the environment: PREFIX (where the program will run from), DEST
# (DESTDIR + PREFIX: where files are written), BUILD (holds plumeo and
# plumeo.1), VERSION, APP_ID. A DESTDIR install (a package being built)
# registers nothing: the package manager's triggers do that on the target.
#
# Install remembers every folder it had to make in lib/plumeo/install-record,
# so uninstall removes those and only those (a fresh machine's empty
# /usr/local/bin is not ours to take) and refreshes the caches it touched.
set -euo pipefail

: "${PREFIX:?}" "${DEST:?}" "${BUILD:?}" "${VERSION:?}" "${APP_ID:?}"
ICON_SIZES=(16 24 32 48 64 128 256 512)
RECORD="$DEST/lib/plumeo/install-record"
registering() { [[ -z "${DESTDIR:-}" ]]; }

# The files install writes, relative to DEST (lib/plumeo goes as a whole).
our_files() {
  echo bin/plumeo
  echo "share/applications/$APP_ID.desktop"
  echo "share/metainfo/$APP_ID.metainfo.xml"
  echo share/man/man1/plumeo.1.gz
  echo "share/icons/hicolor/scalable/apps/$APP_ID.svg"
  for s in "${ICON_SIZES[@]}"; do echo "share/icons/hicolor/${s}x$s/apps/$APP_ID.png"; done
}

made=()
# mkdir -p that notes each folder it creates, outermost first.
make_folder() {
  local rel=$1 path="" part
  IFS=/ read -ra parts <<<"$rel"
  for part in "${parts[@]}"; do
    path=${path:+$path/}$part
    if [[ ! -d "$DEST/$path" ]]; then
      mkdir "$DEST/$path"
      made+=("$path")
    fi
  done
}

# The Exec line names the installed program by its absolute path (a session
# whose PATH lacks PREFIX/bin still opens files with it), quoted as the
# desktop entry format wants when the path holds anything unusual.
exec_value() {
  local program="$PREFIX/bin/plumeo"
  if [[ "$program" =~ ^[A-Za-z0-9/._+-]+$ ]]; then
    printf '%s' "$program"
  else
    local q=${program//\\/\\\\\\\\}
    q=${q//\"/\\\\\"}
    q=${q//\`/\\\\\`}
    q=${q//\$/\\\\\$}
    printf '"%s"' "$q"
  fi
}

refresh_caches() {
  registering || return 0
  local apps="$DEST/share/applications" icons="$DEST/share/icons/hicolor"
  if [[ -d "$apps" ]] && command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$apps" || echo "install: update-desktop-database failed in $apps" >&2
  fi
  if [[ -d "$icons" ]] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -t -f "$icons" || echo "install: gtk-update-icon-cache failed in $icons" >&2
  fi
}

do_install() {
  [[ -x "$BUILD/plumeo" && -f "$BUILD/plumeo-window.so" && -f ui/dist/index.html && -f "$BUILD/plumeo.1" ]] || {
    echo "install: $BUILD/plumeo, $BUILD/plumeo-window.so, $BUILD/plumeo.1 or ui/dist is missing: build first" >&2
    exit 1
  }
  mkdir -p "$DEST"
  # A repeated install keeps the record of the first: those folders are still ours.
  local old=()
  [[ -f "$RECORD" ]] && mapfile -t old <"$RECORD"
  local lib="lib/plumeo/$VERSION"
  for f in "$lib/x" $(our_files); do make_folder "$(dirname "$f")"; done
  make_folder "$lib/ui"

  # Stripped: the debug sections are most of the build's binary.
  install -s -m 755 "$BUILD/plumeo" "$DEST/$lib/plumeo"
  # The window is a module the program loads from beside itself when a window opens.
  install -s -m 644 "$BUILD/plumeo-window.so" "$DEST/$lib/plumeo-window.so"
  rm -rf "$DEST/$lib/ui"
  cp -R ui/dist "$DEST/$lib/ui"
  ln -sfn "$VERSION" "$DEST/lib/plumeo/current"
  ln -sfn ../lib/plumeo/current/plumeo "$DEST/bin/plumeo"
  local exec line
  exec=$(exec_value)
  while IFS= read -r line; do
    case $line in
      "Exec=plumeo "*) line="Exec=$exec ${line#Exec=plumeo }" ;;
      "TryExec=plumeo") line="TryExec=${PREFIX//\\/\\\\}/bin/plumeo" ;;
    esac
    printf '%s\n' "$line"
  done <"data/$APP_ID.desktop" >"$DEST/share/applications/$APP_ID.desktop"
  chmod 644 "$DEST/share/applications/$APP_ID.desktop"
  install -m 644 "data/$APP_ID.metainfo.xml" "$DEST/share/metainfo/$APP_ID.metainfo.xml"
  gzip -9n <"$BUILD/plumeo.1" >"$DEST/share/man/man1/plumeo.1.gz"
  chmod 644 "$DEST/share/man/man1/plumeo.1.gz"
  for s in "${ICON_SIZES[@]}"; do
    install -m 644 "data/icons/plumeo-$s.png" "$DEST/share/icons/hicolor/${s}x$s/apps/$APP_ID.png"
  done
  install -m 644 data/icons/plumeo.svg "$DEST/share/icons/hicolor/scalable/apps/$APP_ID.svg"
  printf '%s\n' "${old[@]}" "${made[@]}" | grep -v '^$' | awk '!seen[$0]++' >"$RECORD.new" || true
  mv "$RECORD.new" "$RECORD"
  refresh_caches
}

# A cache left alone in a folder we made goes with the folder.
drop_lonely_cache() {
  local folder="$DEST/$1" cache=$2
  [[ -f "$folder/$cache" ]] || return 0
  if [[ -z "$(find "$folder" -type f ! -path "$folder/$cache" -print -quit)" ]]; then
    rm -f "$folder/$cache"
  fi
}

do_uninstall() {
  local made_before=()
  [[ -f "$RECORD" ]] && mapfile -t made_before <"$RECORD"
  local f
  while read -r f; do rm -f "$DEST/$f"; done < <(our_files)
  rm -rf "$DEST/lib/plumeo"
  local mine=" ${made_before[*]} "
  [[ "$mine" == *" share/applications "* ]] && drop_lonely_cache share/applications mimeinfo.cache
  [[ "$mine" == *" share/icons/hicolor "* ]] && drop_lonely_cache share/icons/hicolor icon-theme.cache
  # Innermost (longest) first; a folder something else has since filled stays.
  local d
  while IFS= read -r d; do
    [[ -n "$d" && -d "$DEST/$d" ]] && rmdir "$DEST/$d" 2>/dev/null || true
  done < <(printf '%s\n' "${made_before[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
  refresh_caches
}

case "${1:-}" in
  install) do_install ;;
  uninstall) do_uninstall ;;
  *) echo "usage: install.sh install|uninstall" >&2; exit 2 ;;
esac
