#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs every test: the default build, then the
# AddressSanitizer + UBSan build. Both must pass, and both must build without a warning.
# clang-tidy then looks at our sources (scripts/tidy.sh), and the tests on a JACK or PipeWire
# server, which run the real-time paths, run once more under the thread sanitizer and under the
# RealtimeSanitizer (with the process-path tests), each of those builds making only what they
# need.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs="$(nproc)"
servers='jack|pipewire'  # the labels of the tests that run against a real JACK or PipeWire server
# libjack keeps a metadata database in /dev/shm/jack_db-UID, made by the first client that opens.
# One left half made (an empty region file), by a client killed at that moment, makes every later
# client crash with SIGBUS: such a one goes, and the database is made once, before any test opens
# a client beside another. jackd's registry of servers holds eight, and keeps a server killed
# outright: with no jackd running every entry is such a one, and the registry goes (the next
# server makes it anew).
mend_jack() {
  local jack_db="/dev/shm/jack_db-$(id -u)"
  if [[ -d "$jack_db" ]] && find "$jack_db" -name '__db.*' -size 0 | grep -q .; then rm -rf "$jack_db"; fi
  if ! pgrep -x jackd >/dev/null 2>&1 && [[ -e /dev/shm/jack-shm-registry ]]; then
    rm -f /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]*-[0-9]* 2>/dev/null || true
  fi
  JACK_NO_START_SERVER=1 jack_lsp >/dev/null 2>&1 || true
}
# One at a time. A test that fails gets a second run, and fails only if that fails too: on a
# busy machine the server may miss a period (an xrun), and a message between two clients of the
# missed period is lost however right the program is. The first run's output stays in the log.
server_tests() {
  mend_jack
  echo "=== tests on a JACK or PipeWire server: $1 ==="
  ctest --preset "$1" -L "$servers" --repeat until-pass:2
}
for preset in default asan; do
  scripts/build.sh "$preset" -DTEMBRIX_WERROR=ON
  mend_jack
  echo "=== tests: $preset ==="
  ctest --preset "$preset" -j "$jobs" -LE "$servers"
  server_tests "$preset"
done

echo "=== clang-tidy ==="
scripts/tidy.sh

# The targets of the tests on a server (the program, for its end-to-end tests) and of the
# process-path tests.
targets=(midi_jack_tests midi_services_jack_tests synth_jack_tests relay_jack_tests relay_jack_loss_tests relay_process_thread_jack_tests
  replay_jack_tests tembrix_e2e_tests tembrix relay_process_path_tests plugin_lv2_rt_tests)
for preset in tsan rtsan; do
  cmake --preset "$preset" -DTEMBRIX_WERROR=ON >/dev/null
  cmake --build --preset "$preset" --target "${targets[@]}"
  server_tests "$preset"
done
# The process path with the sanitizer in place of the counting hooks (they are skipped under
# the thread sanitizer).
echo "=== process-path tests: rtsan ==="
ctest --preset rtsan -R '^(ProcessPathTest|PluginRealTime)\.'
