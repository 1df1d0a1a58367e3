#!/usr/bin/env bash
# The Debian packages CPack makes from the install, as the README's command makes them: tembrix
# holds the programs (stripped, and hardened in a hardened build), the shipped data, the desktop
# entry, the AppStream metainfo, the icon, the compressed man pages, the copyright file and the
# changelog under /usr, and depends on the libraries the programs use; tembrix-dbgsym holds the
# programs' debug symbols by their build ids. In a hardened build (the default preset, which
# packages are made from) lintian must find no error, and no warning but those the README
# justifies (listed below).
#   deb_test.sh BUILD_DIR SOURCE_DIR VERSION HARDENED(ON|OFF) PROGRAM...
set -euo pipefail
build="$1" source="$2" version="$3" hardened="$4"
shift 4
command -v dpkg-deb >/dev/null || { echo "SKIPPED: dpkg-deb is not installed"; exit 77; }
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tembrix-deb-test.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
# No "producer | grep -q" below: under pipefail, grep's early exit fails the producer (SIGPIPE).

# The warnings the README's "Installing" names and justifies, for both packages.
justified_warnings=(initial-upload-closes-no-bugs)
for warning in "${justified_warnings[@]}"; do
  grep -qF "$warning" "$source/README.md" || fail "the README does not justify lintian's warning $warning"
done

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >cpack.log 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$scratch/out/tembrix_${version}-1_amd64.deb"
dbgsym="$scratch/out/tembrix-dbgsym_${version}-1_amd64.deb"
[[ -f "$deb" && -f "$dbgsym" ]] || fail "cpack made $(ls "$scratch/out"), not $(basename "$deb") and $(basename "$dbgsym")"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$dbgsym" "$root"
dpkg-deb -c "$deb" | awk '{print $NF}' >"$scratch/contents.txt"

for path in ./usr/share/tembrix/gm.lis ./usr/share/tembrix/just5.tux ./usr/share/applications/tembrix.desktop \
            ./usr/share/metainfo/org.tembrix.Tembrix.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/tembrix.svg \
            ./usr/share/icons/hicolor/48x48/apps/tembrix.png ./usr/share/doc/tembrix/copyright \
            ./usr/share/doc/tembrix/changelog.Debian.gz; do
  grep -qxF "$path" "$scratch/contents.txt" || fail "the package lacks $path"
done
! grep -q '^\./usr/lib/debug' "$scratch/contents.txt" || fail "the package holds debug symbols"

# Each program stripped, hardened, with its compressed man page, and its debug symbols in
# tembrix-dbgsym under its build id.
for program in "$@"; do
  binary="$root/usr/bin/$program"
  [[ -x "$binary" ]] || fail "the package lacks /usr/bin/$program"
  sections="$(readelf -SW "$binary")"
  ! grep -Eq ' \.(symtab|debug_info|comment) ' <<<"$sections" || fail "/usr/bin/$program is not stripped"
  id="$(readelf -n "$binary" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')"
  [[ -n "$id" ]] || fail "/usr/bin/$program has no build id"
  symbols="$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  grep -q ' \.debug_info ' <<<"$(readelf -SW "$symbols" 2>/dev/null)" || fail "tembrix-dbgsym has no debug symbols of $program"
  page="$root/usr/share/man/man1/$program.1.gz"
  [[ -f "$page" ]] || fail "the package lacks the man page of $program"
  gzip -t "$page" || fail "the man page of $program is no gzip file"
  # gzip -n: no name and no time in the header (bytes 4-7 hold the time), so builds agree.
  [[ "$(od -An -tx1 -j4 -N4 "$page" | tr -d ' \n')" == "00000000" ]] || fail "the man page of $program holds a time stamp"
  if [[ "$hardened" == ON ]]; then
    grep -q 'Type: *DYN' <<<"$(readelf -hW "$binary")" || fail "/usr/bin/$program is no position-independent executable"
    grep -q 'GNU_RELRO' <<<"$(readelf -lW "$binary")" || fail "/usr/bin/$program has no read-only relocations"
    grep -Eq 'BIND_NOW|Flags:.* NOW' <<<"$(readelf -dW "$binary")" || fail "/usr/bin/$program does not bind now"
    symbols_used="$(readelf --dyn-syms -W "$binary")"
    grep -q '__stack_chk_fail' <<<"$symbols_used" || fail "/usr/bin/$program has no stack protector"
    grep -Eq '__[a-z]+_chk@' <<<"$symbols_used" || fail "/usr/bin/$program calls no fortified function"
  fi
done

# The control fields: a real maintainer, a summary and a long description in lines Debian takes.
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libfluidsynth libjack libQt6Widgets librtmidi; do
  grep -qi "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
[[ "$(dpkg-deb -f "$dbgsym" Depends)" == "tembrix (= ${version}-1)" ]] || fail "tembrix-dbgsym does not depend on its tembrix"
for package in "$deb" "$dbgsym"; do
  description="$(dpkg-deb -f "$package" Description)"
  ! grep -q ';' <<<"$description" || fail "a stray \";\" in the description: $description"
  [[ "$(wc -l <<<"$description")" -ge 3 ]] || fail "no long description: $description"
  awk 'length > 80 { long = 1 } END { exit long }' <<<"$description" || fail "a line of the description is longer than 80: $description"
  grep -Eq '^Tembrix developers <tembrix@[a-z0-9.-]+\.[a-z]+>$' <<<"$(dpkg-deb -f "$package" Maintainer)" ||
    fail "the maintainer is $(dpkg-deb -f "$package" Maintainer)"
done
for doc in tembrix tembrix-dbgsym; do
  copyright="$root/usr/share/doc/$doc/copyright"
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' <<<"$(head -1 "$copyright")" ||
    fail "the copyright file of $doc is not machine-readable"
  grep -q '^License: GPL-3.0-or-later$' "$copyright" || fail "the copyright file of $doc names no GPL-3.0-or-later"
  grep -q "^tembrix (${version}-1) " <<<"$(zcat "$root/usr/share/doc/$doc/changelog.Debian.gz" | sed -n 1p)" ||
    fail "the changelog of $doc does not begin with version ${version}-1"
done

echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, $(dpkg-deb -f "$deb" Installed-Size) KB installed," \
     "$(wc -l <"$scratch/contents.txt") entries; $(basename "$dbgsym"): $(stat -c %s "$dbgsym") bytes"

if [[ "$hardened" != ON ]]; then
  echo "lintian: not run on a build that is not hardened (a debug or sanitizer build is never packaged)"
  exit 0
fi
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-packages.sh installs it)"
as_root=()
[[ "$(id -u)" -ne 0 ]] || as_root=(--allow-root)
lintian "${as_root[@]}" --info --display-experimental --pedantic "$deb" "$dbgsym" >"$scratch/lintian.txt" 2>&1 || true
cat "$scratch/lintian.txt"
! grep -q '^E: ' "$scratch/lintian.txt" || fail "lintian found errors"
unjustified="$(grep '^W: ' "$scratch/lintian.txt" | grep -vwF "${justified_warnings[@]/#/-e}" || true)"
[[ -z "$unjustified" ]] || fail "lintian warns of what the README does not justify: $unjustified"
grep -q 'hardening-' "$scratch/lintian.txt" && fail "lintian finds the programs not hardened"
echo "lintian: no error; warnings: $(grep -c '^W: ' "$scratch/lintian.txt" || true), all justified in the README"
