#!/usr/bin/env bash
# bench_jack's added latency under PipeWire (testing/in_private_pipewire.sh: a private PipeWire
# and WirePlumber), the graph held at each quantum in turn.
#   bench/jack/under_pipewire.sh BUILD_DIR [QUANTUM...]   (default quanta: 64 256 1024)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"
shift
quanta=("$@")
[[ ${#quanta[@]} -gt 0 ]] || quanta=(64 256 1024)
for quantum in "${quanta[@]}"; do
  echo "=== PipeWire, quantum $quantum ==="
  TEMBRIX_BENCH_RUNNING_SERVER=1 "$here/../../testing/in_private_pipewire.sh" --quantum "$quantum" \
    "$build/bench/jack/bench_jack" --benchmark_filter="BM_AddedLatency/$quantum/" 2>&1 | grep -E '^BM_|ERROR|SKIPPED' || true
done
