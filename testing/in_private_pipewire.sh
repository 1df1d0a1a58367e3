#!/usr/bin/env bash
# Runs a command through pw-jack on a private PipeWire and WirePlumber (a runtime folder and a
# session bus of their own, a null sink as the sound card), the graph held at a quantum of N
# frames at 48 kHz when asked, as a desktop that runs PipeWire runs JACK programs.
#   in_private_pipewire.sh [--quantum N] COMMAND [ARGUMENTS...]
# Exits 77 (skipped) when PipeWire is not installed, else with the command's exit status.
set -euo pipefail
quantum=""
if [[ "${1:-}" == "--quantum" ]]; then
  quantum="$2"
  shift 2
fi
for program in pipewire wireplumber pw-jack pw-cli pw-metadata dbus-run-session; do
  command -v "$program" >/dev/null || { echo "SKIPPED: $program is not installed"; exit 77; }
done

if [[ -z "${TEMBRIX_IN_PIPEWIRE_SESSION:-}" ]]; then
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/tembrix-pipewire.XXXXXX")"
  mkdir -m 700 "$scratch/runtime"
  status=0
  TEMBRIX_IN_PIPEWIRE_SESSION="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" \
    dbus-run-session -- bash "${BASH_SOURCE[0]}" ${quantum:+--quantum "$quantum"} "$@" \
    2> >(grep -v 'Failed to set fd limit' >&2) || status=$?
  [[ $status -eq 0 ]] && rm -rf "$scratch" || echo "kept $scratch for a look" >&2
  exit $status
fi

# Inside the session bus.
scratch="$TEMBRIX_IN_PIPEWIRE_SESSION"
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
waitFor() { for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }

pipewire >"$scratch/pipewire.log" 2>&1 & pids+=($!)
waitFor pw-cli info 0 || { echo "PipeWire did not start" >&2; exit 1; }
wireplumber >"$scratch/wireplumber.log" 2>&1 & pids+=($!)
pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=tembrix-sink
  media.class=Audio/Sink object.linger=true audio.position=[FL FR] }' >/dev/null
waitFor bash -c 'pw-jack jack_lsp | grep -q tembrix-sink:playback_FL' || { echo "the sink did not appear" >&2; exit 1; }
if [[ -n "$quantum" ]]; then
  pw-metadata -n settings 0 clock.force-rate 48000 >/dev/null
  pw-metadata -n settings 0 clock.force-quantum "$quantum" >/dev/null
fi
status=0
pw-jack ${quantum:+-p "$quantum"} "$@" || status=$?
exit $status
