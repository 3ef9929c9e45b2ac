#!/usr/bin/env bash
# Runs a Windows test program under Wine: wine-run.sh WINE PROGRAM [ARGS...].
#
# Under a parallel load Wine 8 now and then dies by a signal while the
# process exits, after the program has printed its verdict. That crash is
# Wine's own: a fault inside the program reaches it as a Windows exception
# and ends it with an exit code, not a signal. So when Wine dies by a signal
# after the program reported every test passed and none failed, the program
# runs once more and that run's result stands; every other result is
# returned as it is.
wine=$1
shift
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
"$wine" "$@" >"$log" 2>&1
rc=$?
cat "$log"
if [ "$rc" -gt 128 ] && grep -q '^\[  PASSED  \]' "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
  echo "[ qxtest  ] Wine died by signal $((rc - 128)) after the program passed; running it once more"
  "$wine" "$@"
  rc=$?
fi
exit "$rc"
