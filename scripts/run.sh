#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Tembrix and runs it in its working folder run/, which
# holds gm.lis and the shipped tuning files (refreshed from the repository at every start) and
# keeps the user's settings.txt, blahq.hp and blah.dbg. Arguments go to tembrix.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run.sh: there is no display to show the Tembrix window on (DISPLAY and WAYLAND_DISPLAY are not set)." >&2
  echo "run.sh: run it from a desktop session, or without a screen under Xvfb: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
scripts/build.sh default >&2

folder=run
mkdir -p "$folder"
cp relay/data/gm.lis "$folder/"
cp tunings/*.tux "$folder/"
if [[ ! -e "$folder/settings.txt" ]]; then
  # The first run plays through the MIDI mapper (the built-in synth) in 5-limit just intonation;
  # the input is the first device there is. "OK" in the dialog saves the user's own choices.
  printf 'out_port      =   -1\r\ntune_file     = just5.tux\r\n' > "$folder/settings.txt"
fi
if [[ ! -w /dev/snd/seq ]] && ! JACK_NO_START_SERVER=1 jack_lsp >/dev/null 2>&1; then
  echo "run.sh: no MIDI system is running (no ALSA sequencer, no JACK server), so no MIDI input can open." >&2
  echo "run.sh: start one first, e.g. a JACK server: jackd -d dummy &" >&2
fi
cd "$folder"
exec ../build/default/tools/tembrix/tembrix "$@"
