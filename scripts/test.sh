#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs every test: the default build, then the
# AddressSanitizer + UBSan build. Both must pass, and both must build without a warning.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs="$(nproc)"
servers='jack|pipewire'  # the labels of the tests that run against a real JACK or PipeWire server
# libjack keeps a metadata database in /dev/shm/jack_db-UID, made by the first client that opens.
# One left half made (an empty region file), by a client killed at that moment, makes every later
# client crash with SIGBUS: such a one goes, and the database is made here, once, before any test
# opens a client beside another.
jack_db="/dev/shm/jack_db-$(id -u)"
if [[ -d "$jack_db" ]] && find "$jack_db" -name '__db.*' -size 0 | grep -q .; then rm -rf "$jack_db"; fi
# jackd's registry of servers holds eight, and keeps a server killed outright: with no jackd
# running, every entry is such a one, and the registry goes (the next server makes it anew).
if ! pgrep -x jackd >/dev/null 2>&1 && [[ -e /dev/shm/jack-shm-registry ]]; then
  rm -f /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]*-[0-9]* 2>/dev/null || true
fi
for preset in default asan; do
  scripts/build.sh "$preset" -DTEMBRIX_WERROR=ON
  JACK_NO_START_SERVER=1 jack_lsp >/dev/null 2>&1 || true  # the metadata database, made once
  echo "=== tests: $preset ==="
  ctest --preset "$preset" -j "$jobs" -LE "$servers"
  # One at a time. A test that fails gets a second run, and fails only if that fails too: on a
  # busy machine the server may miss a period (an xrun), and a message between two clients of the
  # missed period is lost however right the program is. The first run's output stays in the log.
  echo "=== tests on a JACK or PipeWire server: $preset ==="
  ctest --preset "$preset" -L "$servers" --repeat until-pass:2
done
