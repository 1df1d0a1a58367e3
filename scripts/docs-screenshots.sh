#!/usr/bin/env bash
# Takes the screenshots of docs/ from the program itself, under Xvfb, on a JACK server of its own
# (the dummy driver) with jack_midiseq playing a held C major chord into Tembrix:
#   docs/dialog.png              relaying the chord, the live strip showing its tuning
#   docs/dialog-resized.png      the same in a window grown to 880 x 660: every tuning file shows
#   docs/dialog-missing-port.png a stored MIDI port in that is not there
#   docs/dialog-no-server.png    started before any JACK server: the notice, relaying to come
#   docs/dialog-dark.png         the same as the first on a dark desktop (a KDE colour scheme)
# Usage: scripts/docs-screenshots.sh [BUILD_DIR]   (default build/default). Runs under the JACK
# lock that the JACK tests take, since it starts a server of its own.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:-build/default}"
tembrix="$PWD/$build/tools/tembrix/tembrix"
docs="$PWD/docs"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

exec 9>/tmp/tembrix-jack.lock
flock 9
export JACK_DEFAULT_SERVER="tembrix-docs-$$"
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >/dev/null 2>&1 &
jack_wait -w -t 20 >/dev/null
# C4, E4 and G4 held for 47500 of every 48000 frames (a second), again and again.
jack_midiseq chord 48000 0 60 47500 0 64 47500 0 67 47500 >/dev/null 2>&1 &
sleep 0.5

shot() {  # shot NAME.png [tembrix options...]
    local file="$1"
    shift
    rm -rf "$work/run"
    xvfb-run -a -s "-screen 0 1024x768x24" "$tembrix" --dir "$work/run" --screenshot "$docs/$file" "$@" \
        >/dev/null 2>&1
    echo "docs/$file"
}

shot dialog.png --in chord:out --tunings just5.tux
TEMBRIX_SCREENSHOT_SIZE=880x660 shot dialog-resized.png --in chord:out --tunings just5.tux
JACK_DEFAULT_SERVER="tembrix-docs-none-$$" shot dialog-no-server.png
mkdir -p "$work/run"
printf 'in_port_name  = USB Keyboard\nout_port      =   -1\ntune_file     = just5.tux\n' >"$work/run/settings.txt"
rm -rf "$work/keep" && cp -r "$work/run" "$work/keep"
xvfb-run -a -s "-screen 0 1024x768x24" "$tembrix" --dir "$work/keep" --screenshot "$docs/dialog-missing-port.png" \
    >/dev/null 2>&1
echo "docs/dialog-missing-port.png"

mkdir -p "$work/kde"
cat >"$work/kde/kdeglobals" <<'COLORS'
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
[Colors:View]
BackgroundNormal=35,38,41
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
COLORS
XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 XDG_CONFIG_HOME="$work/kde" shot dialog-dark.png --in chord:out --tunings just5.tux
