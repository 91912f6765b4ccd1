#!/usr/bin/env bash
# Installs the built program into a scratch prefix (cmake --install) and builds its Debian
# package (cpack -G DEB), then checks what each holds: the files in their places, entries that
# the desktop and AppStream validators accept, the package's dependencies (each one a Debian
# package, the libraries found by dpkg-shlibdeps), and the packaged program drawing a picture
# with no display.
#   check-package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

id=example.pelnor.quorvel
files=(
  bin/quorvel
  share/applications/$id.desktop
  share/icons/hicolor/scalable/apps/$id.svg
  share/metainfo/$id.metainfo.xml
  share/man/man1/quorvel.1
)

echo "== cmake --install"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for f in "${files[@]}"; do
  [ -s "$scratch/prefix/$f" ] || fail "cmake --install left out $f"
done
desktop-file-validate "$scratch/prefix/share/applications/$id.desktop" ||
  fail "desktop-file-validate"
grep -qx 'MimeType=text/plain;text/csv;text/tab-separated-values;application/gzip;' \
  "$scratch/prefix/share/applications/$id.desktop" || fail "MIME types of the desktop entry"
appstreamcli validate --no-net "$scratch/prefix/share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli validate"
# The manual is the --help text's options, in roff that man formats without a warning.
warnings=$(MANWIDTH=80 man --warnings -l "$scratch/prefix/share/man/man1/quorvel.1" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || fail "man warns: $warnings"
for option in $("$build/quorvel" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$(sed 's/-/\\\\-/g' <<<"$option")" "$scratch/prefix/share/man/man1/quorvel.1" ||
    fail "the manual lacks $option"
done

echo "== cpack -G DEB"
(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >/dev/null)
deb=$(ls "$scratch"/pkg/*.deb)
echo "$(basename "$deb")"
listing=$(dpkg-deb -c "$deb")
for f in "${files[@]}"; do
  grep -q " \./usr/$f\$" <<<"$listing" || fail "the package lacks /usr/$f"
done
[ "$(dpkg-deb -f "$deb" Package)" = quorvel ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(sed 's/([^)]*)//g; s/|/,/g' <<<"$depends" | tr ',' '\n' | tr -d ' ')
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 qt6-qpa-plugins \
  fonts-crosextra-carlito; do
  grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed"
done
# Every dependency is a package of this Debian release (one apt-cache for all of them: a call
# each took 11 s).
shown=$(apt-cache show --no-all-versions $names 2>/dev/null | sed -n 's/^Package: //p' || true)
for dep in $names; do
  grep -qxF "$dep" <<<"$shown" || fail "no Debian package $dep"
done

echo "== the packaged program, unpacked into a scratch root, with no display"
dpkg-deb -x "$deb" "$scratch/root"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  "$scratch/root/usr/bin/quorvel" --plot "$scratch/packaged.png" "$source/tests/data/app/three.txt"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  "$build/quorvel" --plot "$scratch/built.png" "$source/tests/data/app/three.txt"
cmp "$scratch/packaged.png" "$scratch/built.png" || fail "the packaged program draws another picture"
[ "$("$scratch/root/usr/bin/quorvel" --version)" = "quorvel 0.1" ] || fail "--version"
echo "package checks passed"
