#!/usr/bin/env bash
# clang-tidy, with the checks of the root .clang-tidy, over our own sources, on the compile
# commands of the default build (scripts/build.sh default writes them). Every finding fails.
# The whole output is kept in build/default/clang-tidy.log.
#   scripts/tidy.sh            all of our sources, one clang-tidy a core
#   scripts/tidy.sh REGEX      only the sources whose path matches REGEX
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
build="$root/build/default"
tidy=clang-tidy-22
runner=run-clang-tidy-22
[[ -f "$build/compile_commands.json" ]] ||
  { echo "tidy: $build/compile_commands.json is missing: run scripts/build.sh default first" >&2; exit 2; }
command -v "$runner" >/dev/null ||
  { echo "tidy: $runner is missing: scripts/install-packages.sh installs it" >&2; exit 2; }

# Every folder of ours that holds sources (build/ holds what CMake and Qt generate).
sources="^$root/(rt|log|text|events|tuning|platform|midi|relay|tools|bench|testing|cmake|packaging|plugin)/"
log="$build/clang-tidy.log"
status=0
# A build made with TEMBRIX_WERROR=ON compiles with -Werror, and clang 22 finds libstdc++ 12's
# std::stable_sort deprecated (it calls get_temporary_buffer, deprecated since C++17, inside the
# library). Kept a warning, it is not shown (.clang-tidy enables no compiler warning); g++ and
# clang 14 still find any deprecated call of ours in the builds.
"$runner" -quiet -p "$build" -j "$(nproc)" -clang-tidy-binary "$tidy" \
  -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-error=deprecated-declarations \
  "${1:-$sources}" >"$log" 2>&1 || status=$?

# Each finding once (those of a header come once for every source that includes it).
mapfile -t findings < <(grep -E "^$root/[^ ]+:[0-9]+:[0-9]+: (warning|error): .*\]$" "$log" |
  sed -e "s|^$root/||" -e 's/,-warnings-as-errors\]$/]/' | sort -u)
if [[ ${#findings[@]} -gt 0 ]]; then
  echo "tidy: ${#findings[@]} findings (the whole output: $log):" >&2
  printf '  %s\n' "${findings[@]}" >&2
  exit 1
fi
if [[ $status -ne 0 ]]; then
  echo "tidy: clang-tidy failed without a finding: see $log" >&2
  tail -20 "$log" >&2
  exit 1
fi
echo "tidy: no findings"
