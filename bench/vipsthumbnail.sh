#!/bin/sh
# Times vipsthumbnail (libvips-tools) as a whole process on the 12-megapixel JPEGs that
# bench_LoadJob makes, fitting them into 128 pixels as the import does.
# Usage: bench/vipsthumbnail.sh <build folder> [runs]
set -eu
build=${1:?usage: $0 <build folder> [runs]}
runs=${2:-20}
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail is not installed (libvips-tools)" >&2; exit 1; }
folder=${TMPDIR:-/tmp}/tovix-loadjob-bench
# The benchmark program writes the two photos before it runs anything.
"$build/bench/bench_LoadJob" --benchmark_filter='^$' >/dev/null 2>&1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for photo in photo-12mp.jpg photo-12mp-thumb.jpg; do
    vipsthumbnail "$folder/$photo" -s 128 -o "$out/warm.jpg"
    start=$(date +%s%N)
    i=0
    while [ "$i" -lt "$runs" ]; do
        vipsthumbnail "$folder/$photo" -s 128 -o "$out/t$i.jpg[Q=90]"
        i=$((i + 1))
    done
    end=$(date +%s%N)
    echo "vipsthumbnail $photo: $(( (end - start) / runs / 1000 )) us per process (mean of $runs)"
done
