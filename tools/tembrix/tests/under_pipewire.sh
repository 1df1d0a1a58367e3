#!/usr/bin/env bash
# tembrix under PipeWire, as a desktop runs it: a private PipeWire and WirePlumber (own runtime
# folder and session bus, a null sink as the sound card), and "pw-jack tembrix --no-gui". Its
# MIDI ports appear in PipeWire's graph, the built-in synth sounds through JACK and is connected
# to the sink's playback ports, and a SIGTERM ends it as Cancel does.
#   under_pipewire.sh TEMBRIX    (exit 77, skipped, when PipeWire is not installed)
set -euo pipefail
tembrix="$1"
for program in pipewire wireplumber pw-jack pw-cli dbus-run-session jack_lsp; do
  command -v "$program" >/dev/null || { echo "SKIPPED: $program is not installed"; exit 77; }
done
[[ -e /usr/share/sounds/sf2/TimGM6mb.sf2 || -e /usr/share/sounds/sf2/FluidR3_GM.sf2 ]] ||
  { echo "SKIPPED: no General MIDI soundfont"; exit 77; }

if [[ -z "${TEMBRIX_IN_SESSION:-}" ]]; then
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/tembrix-pipewire.XXXXXX")"
  mkdir -m 700 "$scratch/runtime" "$scratch/work"
  status=0
  TEMBRIX_IN_SESSION="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" \
    dbus-run-session -- bash "${BASH_SOURCE[0]}" "$tembrix" 2> >(grep -v 'Failed to set fd limit' >&2) || status=$?
  [[ $status -eq 0 ]] && rm -rf "$scratch" || echo "kept $scratch for a look" >&2
  exit $status
fi

# Inside the session bus.
scratch="$TEMBRIX_IN_SESSION"
work="$scratch/work"
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; for log in "$scratch"/*.log "$work/err.txt"; do [[ -f "$log" ]] && { echo "--- $log" >&2; tail -20 "$log" >&2; }; done; exit 1; }
# Waits up to 20 s for a command to succeed.
waitFor() { for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }

pipewire >"$scratch/pipewire.log" 2>&1 & pids+=($!)
waitFor pw-cli info 0 || fail "PipeWire did not start"
wireplumber >"$scratch/wireplumber.log" 2>&1 & pids+=($!)
pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=tembrix-test-sink
  media.class=Audio/Sink object.linger=true audio.position=[FL FR] }' >/dev/null || fail "no null sink"
waitFor bash -c 'pw-jack jack_lsp | grep -q tembrix-test-sink:playback_FL' || fail "the sink's ports did not appear"

# A sanitizer build reports at exit what PipeWire's library holds: not ours (the suppressions
# the asan test preset names, when run without it).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/cmake/lsan.supp}"
(cd "$work" && exec pw-jack "$tembrix" --no-gui --dir "$work" --out "Tembrix GM Synth" >out.txt 2>err.txt) &
program=$!
pids+=($program)
connected() { pw-jack jack_lsp -c | grep -A1 -x 'Tembrix:left' | grep -qx '   tembrix-test-sink:playback_FL'; }
waitFor bash -c 'pw-jack jack_lsp | grep -qx "Tembrix:in"' || fail "the MIDI input port did not appear"
waitFor connected || fail "the synth is not connected to the playback ports: $(pw-jack jack_lsp -c)"
# The log is written by a thread of its own: the line may follow the connection by a moment.
waitFor grep -q 'sounding through the jack audio driver' "$work/blah.dbg" || fail "the synth does not sound through JACK"
! grep -q 'pw-jack tembrix' "$work/err.txt" || fail "under pw-jack it still asks for pw-jack"

kill -TERM "$program"
status=0
wait "$program" || status=$?
[[ $status -eq 0 ]] || fail "tembrix exited with $status after SIGTERM"
grep -q 'Leaving watchNPump' "$work/blah.dbg" || fail "the relay did not stop as Cancel stops it"
# Nothing was played: the run keeps no recording.
[[ ! -e "$work/blahq.hp" ]] || fail "a run that received nothing wrote a recording"
echo "relayed under PipeWire; the synth played into tembrix-test-sink"
