#!/usr/bin/env bash
# Installs what is missing, then configures and builds one preset (default: "default"). Any
# further arguments go to cmake's configure step, e.g. -DTEMBRIX_WERROR=ON.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
preset="${1:-default}"
scripts/install-packages.sh
cmake --preset "$preset" "${@:2}" >/dev/null
cmake --build --preset "$preset"
