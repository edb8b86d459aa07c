#!/usr/bin/env bash
# Runs every CTest test of a build tree; GUI tests use Qt's offscreen platform.
set -euo pipefail
dir=${1:-build/test}
jobs=${2:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
here=$(cd "$(dirname "$0")" && pwd)
# System libraries (fontconfig, D-Bus) keep caches for the life of the process.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
