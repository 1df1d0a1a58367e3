#!/usr/bin/env bash
# The installation as a user gets it: installs the build into a temporary prefix and runs the
# programs from there, away from the source tree and the build.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION PROGRAM...
set -euo pipefail
build="$1" source="$2" version="$3"
shift 3
programs=("$@")

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tembrix-install-test.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log" >&2; fail "cmake --install"; }

# Each program: in bin/, with a man page, answering --help and --version.
for program in "${programs[@]}"; do
  [[ -x "$prefix/bin/$program" ]] || fail "$program is not in bin/"
  [[ -f "$prefix/share/man/man1/$program.1.gz" ]] || fail "$program has no man page"
  "$prefix/bin/$program" --help >"$scratch/help.txt" 2>&1 || fail "$program --help exited with $?"
  [[ -s "$scratch/help.txt" ]] || fail "$program --help printed nothing"
  got="$("$prefix/bin/$program" --version)" || fail "$program --version exited with $?"
  [[ "$got" == "$program $version" ]] || fail "$program --version printed \"$got\", not \"$program $version\""
done
[[ ! -e "$prefix/bin/tembrix-ui-demo" ]] || fail "the developer's tembrix-ui-demo was installed"
[[ ! -e "$prefix/lib/debug" ]] || fail "debug symbols were installed: they are the package tembrix-dbgsym's"

# The shipped data, the desktop entry and the icon where the desktop looks for them.
share="$prefix/share"
for tux in "$source"/tunings/*.tux; do
  cmp -s "$tux" "$share/tembrix/$(basename "$tux")" || fail "$(basename "$tux") is not in share/tembrix"
done
cmp -s "$source/relay/data/gm.lis" "$share/tembrix/gm.lis" || fail "gm.lis is not in share/tembrix"
cmp -s "$source/README.md" "$share/doc/tembrix/README.md" || fail "the manual is not in share/doc/tembrix"
desktop="$share/applications/tembrix.desktop"
grep -q '^Categories=AudioVideo;Audio;Midi;$' "$desktop" || fail "no desktop entry"
# A session manager (NSM) starts the program the entry names.
grep -qx 'X-NSM-Capable=true' "$desktop" && grep -qx 'X-NSM-Exec=tembrix' "$desktop" || fail "the desktop entry has no NSM keys"
# The software centres' metainfo: the entry it launches, every program, this version's release.
metainfo="$share/metainfo/org.tembrix.Tembrix.metainfo.xml"
[[ -f "$metainfo" ]] || fail "no AppStream metainfo"
grep -q '<launchable type="desktop-id">tembrix.desktop</launchable>' "$metainfo" || fail "the metainfo launches no tembrix.desktop"
provided="$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo" | sort | tr '\n' ' ')"
[[ "$provided" == "$(printf '%s\n' "${programs[@]}" | sort | tr '\n' ' ')" ]] ||
  fail "the metainfo provides $provided, not the programs installed: ${programs[*]}"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
grep -q '^License: GPL-3.0-or-later$' "$share/doc/tembrix/copyright" || fail "no copyright file naming the licence"
grep -q '<svg' "$share/icons/hicolor/scalable/apps/tembrix.svg" || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  png="$share/icons/hicolor/${size}x${size}/apps/tembrix.png"
  [[ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" == "89504e470d0a1a0a" ]] || fail "no PNG icon of $size pixels"
  # The width and height in the PNG header: two big-endian 32-bit numbers from byte 16 on.
  read -r -a b <<<"$(od -An -tu1 -j16 -N8 "$png")"
  width=$(( (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3] ))
  height=$(( (b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7] ))
  [[ $width -eq $size && $height -eq $size ]] || fail "the icon of $size pixels is ${width}x${height}"
done

# tembrix-replay, started from an empty folder, finds the shipped tunings of the installation.
work="$scratch/empty"
mkdir -p "$work"
(cd "$work" && "$prefix/bin/tembrix-replay" --tunings just5.tux -o out.hp --report \
   "$source/tools/examples/scale.hp" >report.txt 2>stderr.txt) ||
  { cat "$work/stderr.txt" >&2; fail "tembrix-replay from the installation"; }
grep -q "$share/tembrix/just5.tux" "$work/report.txt" || { cat "$work/report.txt" >&2; fail "the report names no shipped tuning"; }
grep -Eq 'E4 [0-9A-F]{2} 3[0-9A-F]' "$work/out.hp" || fail "the replay did not bend E down to its just third"
(cd "$work" && "$prefix/bin/tembrix-replay" -o all.hp "$source/tools/examples/scale.hp" 2>stderr.txt) ||
  fail "tembrix-replay with every shipped tuning"
[[ "$(ls "$work")" == "$(printf 'all.hp\nout.hp\nreport.txt\nstderr.txt')" ]] || fail "the replay wrote into its folder: $(ls "$work")"

# tembrix's first start for a new user, from a folder that is not a Tembrix folder: the user's data
# folder is made and gets the shipped files; a port that is not there ends the start with 1.
home="$scratch/home"
mkdir -p "$home"
set +e
(cd "$work" && env -u XDG_DATA_HOME HOME="$home" JACK_DEFAULT_SERVER=tembrix-install-test-none \
   "$prefix/bin/tembrix" --no-gui --in "No Such Keyboard" >"$scratch/out.txt" 2>"$scratch/err.txt")
status=$?
set -e
[[ $status -eq 1 ]] || { cat "$scratch/err.txt" >&2; fail "tembrix --no-gui with a missing port exited with $status"; }
grep -q 'There is no MIDI input port "No Such Keyboard"' "$scratch/err.txt" || { cat "$scratch/err.txt" >&2; fail "no message naming the port"; }
folder="$home/.local/share/tembrix"
for name in gm.lis just5.tux settings.txt; do [[ -f "$folder/$name" ]] || fail "the new folder has no $name"; done
grep -q "Copied in from $share/tembrix" "$folder/blah.dbg" || fail "the log does not say where the files came from"
[[ ! -e "$work/blah.dbg" ]] || fail "tembrix wrote into the folder it was started in"

# A second start changes none of the user's files.
echo "out_port = 3" >"$folder/settings.txt"
echo "mine" >"$folder/just5.tux"
(cd "$work" && env -u XDG_DATA_HOME HOME="$home" JACK_DEFAULT_SERVER=tembrix-install-test-none \
   "$prefix/bin/tembrix" --no-gui --in "No Such Keyboard" >/dev/null 2>&1) || true
[[ "$(cat "$folder/settings.txt")" == "out_port = 3" ]] || fail "settings.txt was overwritten"
[[ "$(cat "$folder/just5.tux")" == "mine" ]] || fail "just5.tux was overwritten"
echo "installed: ${programs[*]}; all ran from $prefix"
