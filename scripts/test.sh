#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs every test: the default build, then the
# AddressSanitizer + UBSan build. Both must pass, and both must build without a warning.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs="$(nproc)"
servers='jack|pipewire'  # the labels of the tests that run against a real JACK or PipeWire server
for preset in default asan; do
  scripts/build.sh "$preset" -DTEMBRIX_WERROR=ON
  echo "=== tests: $preset ==="
  ctest --preset "$preset" -j "$jobs" -LE "$servers"
  # One at a time. A test that fails gets a second run, and fails only if that fails too: on a
  # busy machine the server may miss a period (an xrun), and a message between two clients of the
  # missed period is lost however right the program is. The first run's output stays in the log.
  echo "=== tests on a JACK or PipeWire server: $preset ==="
  ctest --preset "$preset" -L "$servers" --repeat until-pass:2
done
