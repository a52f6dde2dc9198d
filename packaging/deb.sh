#!/usr/bin/env bash
# `make deb`: the Debian package plumeo_VERSION_ARCH.deb in the current
# folder, built with dpkg-deb from what `make install` lays down under /usr.
# The libraries it depends on are read from the program by dpkg-shlibdeps;
# the programs and data it runs are named below. The copy is marked as the
# package manager's (lib/plumeo/packaged), so the updater leaves it to apt.
# The desktop database, icon cache and manual index are refreshed by the
# triggers of the packages that own them: no maintainer scripts, and
# removing the package leaves nothing behind.
# From the environment: BUILD, VERSION, APP_ID; DEB_OUT (the folder for the
# package, default the current one) and DEB_COMPRESS (dpkg-deb's -Z, xz).
set -euo pipefail

: "${BUILD:?}" "${VERSION:?}" "${APP_ID:?}"
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "deb: $tool is missing (apt install dpkg-dev)" >&2; exit 1; }
done

ARCH=$(dpkg --print-architecture)
OUT="${DEB_OUT:-$PWD}/plumeo_${VERSION}_${ARCH}.deb"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ROOT="$WORK/root"

# Everything dpkg installs is owned by root and readable by all.
umask 022
PREFIX=/usr DEST="$ROOT/usr" DESTDIR="$ROOT" BUILD="$BUILD" VERSION="$VERSION" APP_ID="$APP_ID" \
  packaging/install.sh install
# dpkg keeps its own list of the files; the updater's marker takes the record's place.
rm -f "$ROOT/usr/lib/plumeo/install-record"
printf 'installed by the Debian package plumeo: apt upgrades it\n' >"$ROOT/usr/lib/plumeo/packaged"

DOC="$ROOT/usr/share/doc/plumeo"
mkdir -p "$DOC"
install -m 644 packaging/copyright "$DOC/copyright"
{
  printf 'plumeo (%s) unstable; urgency=medium\n\n' "$VERSION"
  printf '  * Release %s.\n\n' "$VERSION"
  printf ' -- Plumeo maintainers <maintainers@plumeo.invalid>  %s\n' \
    "$(LC_ALL=C date -u -R -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")"
} | gzip -9n >"$DOC/changelog.gz"
chmod 644 "$DOC/changelog.gz"

# The shared libraries the program links, as dpkg-shlibdeps names their packages.
mkdir -p "$WORK/src/debian"
printf 'Source: plumeo\n\nPackage: plumeo\nArchitecture: any\n' >"$WORK/src/debian/control"
# The window's libraries are the module's, which the program loads when a window opens.
BINARY="$ROOT/usr/lib/plumeo/$VERSION/plumeo"
WINDOW="$ROOT/usr/lib/plumeo/$VERSION/plumeo-window.so"
SHLIBS=$(cd "$WORK/src" && dpkg-shlibdeps -O "$BINARY" "$WINDOW" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[[ -n "$SHLIBS" ]] || { echo "deb: dpkg-shlibdeps found no libraries for $BINARY" >&2; exit 1; }

# Spelling needs its dictionary; the body text its serif CJK face; export
# runs pandoc and WeasyPrint; the update check asks gh.
# libcurl is loaded when an update or an assistant service is first asked (no link to see).
DEPENDS="$SHLIBS, libcurl4 (>= 7.85), hunspell-en-us, fonts-noto-cjk, pandoc, weasyprint"
RECOMMENDS="gh, xdg-utils"

mkdir -p "$ROOT/DEBIAN"
(cd "$ROOT" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$ROOT/DEBIAN/md5sums"
SIZE=$(du -sk --exclude=DEBIAN "$ROOT" | cut -f1)
cat >"$ROOT/DEBIAN/control" <<EOF
Package: plumeo
Version: $VERSION
Architecture: $ARCH
Maintainer: Plumeo maintainers <maintainers@plumeo.invalid>
Installed-Size: $SIZE
Depends: $DEPENDS
Recommends: $RECOMMENDS
Section: editors
Priority: optional
Homepage: https://github.com/plumeo/plumeo
Description: writing tool for long argumentative essays
 Plumeo (羽笔) writes the argument one section at a time. A document is one
 Markdown file whose headings form a tree of sections with permanent ids;
 the window shows the outline, the writing pane and each section's links,
 discussions and materials. It compiles the tree into continuous prose,
 exports to DOCX, ODT, EPUB, HTML and PDF, proofreads Chinese and English,
 and keeps a recovery copy of anything a save or a reload would lose.
 .
 The interface is in Chinese and in English.
EOF
chmod 644 "$ROOT/DEBIAN/control" "$ROOT/DEBIAN/md5sums"
find "$ROOT" -type d -exec chmod 755 {} +

dpkg-deb --root-owner-group -Z"${DEB_COMPRESS:-xz}" --build "$ROOT" "$OUT" >/dev/null
echo "$OUT"
