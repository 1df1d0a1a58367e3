#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Tembrix and runs it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/build.sh default >&2
exec build/default/tools/hex/tembrix-hex tools/examples/scale.hp
