#!/usr/bin/env bash
# Runs each libFuzzer target over its seed corpus for the given number of seconds.
set -euo pipefail
dir=${1:-build/fuzz}
seconds=${2:-120}
src=$(cd "$(dirname "$0")/.." && pwd)
for f in "$dir"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=${f##*/fuzz_}
  work=$(mktemp -d)
  echo "== $name for ${seconds}s"
  "$f" -max_total_time="$seconds" -rss_limit_mb=4096 "$work" "$src/tests/fuzz/corpus/$name"
  rm -rf "$work"
done
