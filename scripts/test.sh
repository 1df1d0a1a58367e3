#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs every test: the default build, then the
# AddressSanitizer + UBSan build. Both must pass, and both must build without a warning.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs="$(nproc)"
for preset in default asan; do
  scripts/build.sh "$preset" -DTEMBRIX_WERROR=ON
  echo "=== tests: $preset ==="
  ctest --preset "$preset" -j "$jobs"
done
