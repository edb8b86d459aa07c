#!/usr/bin/env bash
# Runs each libFuzzer target over its seed corpus for the given number of seconds, one after
# the other, and ends with one line per target: how long it ran, how many inputs it tried and
# whether it found a fault. Inputs that crash are kept in <dir>/fuzz-artifacts/.
#   scripts/run-fuzzers.sh [build dir] [seconds] [target names...]
set -uo pipefail
dir=${1:-build/fuzz}
seconds=${2:-120}
shift $(( $# < 2 ? $# : 2 ))
src=$(cd "$(dirname "$0")/.." && pwd)
artifacts="$dir/fuzz-artifacts"
mkdir -p "$artifacts"
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in "$dir"/fuzz/fuzz_*; do
    [ -f "$f" ] && [ -x "$f" ] && targets+=("${f##*/fuzz_}")
  done
fi
summary=""
failed=""
for name in "${targets[@]}"; do
  work=$(mktemp -d)
  log="$artifacts/$name.log"
  echo "== $name for ${seconds}s"
  "$dir/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name-" "$work" "$src/tests/fuzz/corpus/$name" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  # A tree built before undefined behaviour was made fatal only prints it: that is a fault too.
  if [ $status -eq 0 ] && ! grep -aq 'runtime error:' "$log"; then
    result=clean
  else
    result="FAULT (see $log)"; failed="$failed $name"
  fi
  summary+=$(printf '%-20s %6ss %12s runs  %s' "$name" "${took:-?}" "${runs:-?}" "$result")$'\n'
  tail -3 "$log"
  rm -rf "$work"
done
echo "== summary"
printf '%s' "$summary"
[ -z "$failed" ] || { echo "faults in:$failed"; exit 1; }
