#!/usr/bin/env bash
# Builds and runs every test of both targets:
#   linux-i386           natively and under qemu-i386 at one CPU model per level
#   linux-i386-sanitize  AddressSanitizer and UndefinedBehaviorSanitizer
#   win32                the DLL and the tests under Wine
# Installs what it needs first. Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
export WINEDEBUG=-all
# One Wine prefix, created before the tests start so that parallel test
# programs don't race to create it.
export WINEPREFIX="$PWD/build/wineprefix"
mkdir -p build
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi

passed=0
failed=0
status=0
bad_presets=()
for preset in linux-i386 linux-i386-sanitize win32; do
  echo "=== $preset: build"
  # Every option the suite depends on is set here, so that whatever an
  # earlier configure left in the cache, the whole suite is built.
  if ! cmake --preset "$preset" -DQX_WINEPREFIX="$WINEPREFIX" -DQX_BUILD_TESTS=ON \
       -DQX_AREAS= -DQX_TESTS_MATCHING= >"build/$preset.configure.log" 2>&1; then
    cat "build/$preset.configure.log"
    echo "=== $preset: configure FAILED"
    status=1; failed=$((failed + 1)); bad_presets+=("$preset (configure)"); continue
  fi
  if ! cmake --build --preset "$preset" -j "$jobs"; then
    echo "=== $preset: build FAILED"
    status=1; failed=$((failed + 1)); bad_presets+=("$preset (build)"); continue
  fi
  echo "=== $preset: test"
  log="build/$preset.ctest.log"
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  total=0
  bad=0
  if [ -n "$summary" ]; then
    total=$(echo "$summary" | sed -E 's/.* out of ([0-9]+).*/\1/')
    bad=$(echo "$summary" | sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/')
  fi
  if [ "$total" -eq 0 ] || grep -q 'No tests were found' "$log"; then
    # A preset that runs no test proves nothing: count it as a failure.
    echo "=== $preset: no tests were run"
    status=1; failed=$((failed + 1)); bad_presets+=("$preset (no tests)")
    continue
  fi
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  if [ "$rc" -ne 0 ] || [ "$bad" -ne 0 ]; then
    status=1; bad_presets+=("$preset ($bad failed)")
  fi
done

echo "all presets: $passed passed, $failed failed"
if [ "${#bad_presets[@]}" -ne 0 ]; then
  echo "failed presets: ${bad_presets[*]}"
fi
exit $status
