#!/usr/bin/env bash
# The plugin as a user's installation has it: installs the build into a temporary prefix; the
# bundle is in lib/lv2/, lv2ls lists it, lv2info shows its ports, and an instance starts with
# just5.tux of the installation's share/tembrix.
#   installed_bundle_test.sh BUILD_DIR PLUGIN_TESTS
set -euo pipefail
build="$1" tests="$2"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tembrix-lv2-install.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log" >&2; fail "cmake --install"; }
bundle="$prefix/lib/lv2/tembrix.lv2"
for file in manifest.ttl tembrix.ttl tembrix.so; do
  [[ -f "$bundle/$file" ]] || fail "$file is not in lib/lv2/tembrix.lv2"
done
export LV2_PATH="$prefix/lib/lv2"
lv2ls | grep -qx 'urn:tembrix:relay' || fail "lv2ls does not list urn:tembrix:relay"
ports="$(lv2info urn:tembrix:relay | grep -c 'Symbol:')"
[[ "$ports" -ge 14 ]] || fail "lv2info shows $ports ports"
TEMBRIX_TEST_LV2_PATH="$LV2_PATH" "$tests" --gtest_filter='PluginInstalled.*' >"$scratch/run.log" 2>&1 ||
  { cat "$scratch/run.log" >&2; fail "the installed plugin"; }
grep -q 'SKIPPED' "$scratch/run.log" && fail "the installed plugin's test was skipped"
echo "the installed bundle: $bundle"
