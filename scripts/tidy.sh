#!/usr/bin/env bash
# clang-tidy, with the checks of the root .clang-tidy, over our own sources, on the compile
# commands of the default build (scripts/build.sh default writes them). Every finding fails,
# except those in the files and folders that scripts/tidy-pending.txt lists: work under way
# there fixes them, so they are shown and counted but do not fail. Once that list is empty,
# every finding fails. The whole output is kept in build/default/clang-tidy.log.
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
"$runner" -quiet -p "$build" -j "$(nproc)" -clang-tidy-binary "$tidy" \
  -extra-arg=-Wno-unknown-warning-option "${1:-$sources}" >"$log" 2>&1 || status=$?

# Each finding once (those of a header come once for every source that includes it).
mapfile -t findings < <(grep -E "^$root/[^ ]+:[0-9]+:[0-9]+: (warning|error): .*\]$" "$log" |
  sed -e "s|^$root/||" -e 's/,-warnings-as-errors\]$/]/' | sort -u)
mapfile -t pending < <(grep -v -e '^#' -e '^[[:space:]]*$' scripts/tidy-pending.txt 2>/dev/null || true)
failing=()
waiting=0
for finding in "${findings[@]}"; do
  later=false
  for prefix in "${pending[@]}"; do
    [[ "$finding" == "$prefix"* ]] && { later=true; break; }
  done
  if $later; then waiting=$((waiting + 1)); else failing+=("$finding"); fi
done

if [[ $waiting -gt 0 ]]; then
  echo "tidy: $waiting findings in the places of scripts/tidy-pending.txt (not failing):"
  for finding in "${findings[@]}"; do
    for prefix in "${pending[@]}"; do [[ "$finding" == "$prefix"* ]] && { echo "  $finding"; break; }; done
  done
fi
if [[ ${#failing[@]} -gt 0 ]]; then
  echo "tidy: ${#failing[@]} findings (the whole output: $log):" >&2
  printf '  %s\n' "${failing[@]}" >&2
  exit 1
fi
if [[ $status -ne 0 && ${#findings[@]} -eq 0 ]]; then
  echo "tidy: clang-tidy failed without a finding: see $log" >&2
  tail -20 "$log" >&2
  exit 1
fi
echo "tidy: no findings outside scripts/tidy-pending.txt"
