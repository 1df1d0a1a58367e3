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
# One at a time. A test that fails gets a second run, and fails only if that fails too: on a
# busy machine the server may miss a period (an xrun), and a message between two clients of the
# missed period is lost however right the program is. The first run's output stays in the log.
server_tests() {
  echo "=== tests on a JACK or PipeWire server: $1 ==="
  ctest --preset "$1" -L "$servers" --repeat until-pass:2
}
for preset in default asan; do
  scripts/build.sh "$preset" -DTEMBRIX_WERROR=ON
  echo "=== tests: $preset ==="
  ctest --preset "$preset" -j "$jobs" -LE "$servers"
  server_tests "$preset"
done

echo "=== clang-tidy ==="
scripts/tidy.sh

# The targets of the tests on a server (the program, for its end-to-end tests) and of the
# process-path tests.
targets=(midi_jack_tests synth_jack_tests relay_jack_tests relay_jack_loss_tests relay_process_thread_jack_tests
  replay_jack_tests tembrix_e2e_tests tembrix relay_process_path_tests)
# The rtsan build (clang 22) is not held to -Werror: its newer warnings are for the default
# and clang builds to settle.
for preset in tsan rtsan; do
  werror=ON
  [[ $preset == rtsan ]] && werror=OFF
  cmake --preset "$preset" -DTEMBRIX_WERROR=$werror >/dev/null
  cmake --build --preset "$preset" --target "${targets[@]}"
  server_tests "$preset"
done
# The process path with the sanitizer in place of the counting hooks (they are skipped under
# the thread sanitizer).
echo "=== process-path tests: rtsan ==="
ctest --preset rtsan -R '^ProcessPathTest\.'
