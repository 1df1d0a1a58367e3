#!/usr/bin/env bash
# The Debian package CPack makes from the install: it holds the programs, the shipped data, the
# desktop entry, the icon and the man pages under /usr, and depends on the libraries they use.
#   deb_test.sh BUILD_DIR PROGRAM...
set -euo pipefail
build="$1"
shift
command -v dpkg-deb >/dev/null || { echo "SKIPPED: dpkg-deb is not installed"; exit 77; }
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tembrix-deb-test.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >cpack.log 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$(ls "$scratch"/out/tembrix_*.deb)"
dpkg-deb -c "$deb" | awk '{print $NF}' >"$scratch/contents.txt"
for path in ./usr/share/tembrix/gm.lis ./usr/share/tembrix/just5.tux ./usr/share/applications/tembrix.desktop \
            ./usr/share/icons/hicolor/scalable/apps/tembrix.svg ./usr/share/icons/hicolor/48x48/apps/tembrix.png; do
  grep -qxF "$path" "$scratch/contents.txt" || fail "the package lacks $path"
done
for program in "$@"; do
  grep -qxF "./usr/bin/$program" "$scratch/contents.txt" || fail "the package lacks /usr/bin/$program"
  grep -qxF "./usr/share/man/man1/$program.1" "$scratch/contents.txt" || fail "the package lacks the man page of $program"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libfluidsynth libjack libQt6Widgets librtmidi; do
  grep -qi "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
echo "$(basename "$deb"): $(wc -l <"$scratch/contents.txt") entries; Depends: $depends"
