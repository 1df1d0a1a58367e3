#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Tembrix and runs it from the build in its working folder
# run/ (tembrix --dir run). The program sets the folder up by its own rule: on first use it gets
# the shipped tuning files, gm.lis and a settings.txt that plays the built-in synth in 5-limit
# just intonation; later starts never overwrite a file there (the user's edited tunings,
# settings.txt, blahq.hp and blah.dbg stay). Arguments go to tembrix; a --dir among them wins.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
folder=(--dir run)
windowless=0
for arg in "$@"; do
  [[ "$arg" == --dir ]] && folder=()
  [[ "$arg" == --no-gui || "$arg" == --help || "$arg" == --version ]] && windowless=1
done
if [[ $windowless -eq 0 && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run.sh: there is no display to show the Tembrix window on (DISPLAY and WAYLAND_DISPLAY are not set)." >&2
  echo "run.sh: run it from a desktop session, without a screen under Xvfb (xvfb-run -a scripts/run.sh)," >&2
  echo "run.sh: or relay without a window: scripts/run.sh --no-gui" >&2
  exit 1
fi
scripts/build.sh default >&2

if [[ ! -w /dev/snd/seq ]] && ! JACK_NO_START_SERVER=1 jack_lsp >/dev/null 2>&1; then
  echo "run.sh: no MIDI system is running (no ALSA sequencer, no JACK server), so no MIDI input can open." >&2
  if command -v pw-jack >/dev/null; then
    echo "run.sh: under PipeWire, start it through PipeWire's JACK library: pw-jack scripts/run.sh" >&2
  else
    echo "run.sh: start one first, e.g. a JACK server: jackd -d dummy &" >&2
  fi
fi
exec build/default/tools/tembrix/tembrix "${folder[@]}" "$@"
