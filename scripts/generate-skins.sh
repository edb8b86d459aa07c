#!/usr/bin/env bash
# Rebuilds the skin generator and redraws every skin bitmap into resources/bitmap/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${root}/build/skin-generator"
cmake -S "${root}/scripts/skin-generator" -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "${build}" >/dev/null
mkdir -p "${root}/resources/bitmap"
QT_QPA_PLATFORM=offscreen "${build}/skin_generator" "${root}/resources/bitmap"
