#!/usr/bin/env bash
# Installs what is missing, then configures and builds one preset (default: "default").
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
preset="${1:-default}"
scripts/install-packages.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
