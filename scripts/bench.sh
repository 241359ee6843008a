#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing (Google Benchmark, and valgrind for the instruction
# counts), builds the benchmarks in release mode into BUILD_DIR (default
# build-bench/), generates the data set once (BENCH_FILES JPEGs, default 1000,
# of BENCH_WIDTH x BENCH_HEIGHT pixels, default 640x480, plus a few TIFFs,
# PNGs and JPEGs with old "xap:" packets, into BENCH_DATA) and runs:
#
#   scripts/bench.sh [ARGS]            the single-thread scan and the per-operation
#                                      benchmarks; ARGS go to pictavo_bench, e.g.
#                                      --benchmark_filter=Scan
#   scripts/bench.sh threads [ARGS]    the threaded scan; ARGS go to
#                                      pictavo_bench_threads, e.g. --repeat=9
#   scripts/bench.sh callgrind         instructions of one single-thread scan pass of
#                                      each side over a 100-file data set, and their ratio
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=single
case "${1:-}" in
  threads|callgrind) mode=$1; shift ;;
esac
extra=libbenchmark-dev
[ "$mode" = callgrind ] && extra="$extra valgrind"
# shellcheck disable=SC2086
"$root/scripts/deps.sh" $extra
build=${BUILD_DIR:-$root/build-bench}
files=${BENCH_FILES:-1000}
[ "$mode" = callgrind ] && files=100
width=${BENCH_WIDTH:-640}
height=${BENCH_HEIGHT:-480}
data=${BENCH_DATA:-$build/bench-data-$files-${width}x$height}
[ "$mode" = callgrind ] && data=$build/bench-data-100-${width}x$height
BUILD_DIR=$build "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DPICTAVO_BUILD_BENCH=ON \
  -DPICTAVO_BUILD_TESTS=OFF
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp}
if [ ! -f "$data/.complete" ]; then
  rm -rf "$data"
  "$build/bench/pictavo_bench_gen" "$data" "$files" "$width" "$height"
  touch "$data/.complete"
fi
case "$mode" in
  threads)
    exec "$build/bench/pictavo_bench_threads" --data="$data" "$@" ;;
  callgrind)
    declare -A count
    for side in none raw library; do
      out="$build/callgrind-$side.out"
      valgrind --tool=callgrind --callgrind-out-file="$out" \
        "$build/bench/pictavo_bench" --scan-once=$side --data="$data" >"$build/callgrind-$side.log" 2>&1
      count[$side]=$(grep -m1 '^summary:' "$out" | awk '{print $2}')
      echo "$side: ${count[$side]} instructions ($(grep -o '[0-9]* files, checksum [0-9a-f]*' "$build/callgrind-$side.log"))"
    done
    raw=$((count[raw] - count[none]))
    library=$((count[library] - count[none]))
    awk -v r="$raw" -v l="$library" 'BEGIN { printf "scan alone: raw %.1f M, library %.1f M instructions, ratio library/raw %.3f\n", r / 1e6, l / 1e6, l / r }' ;;
  *)
    exec "$build/bench/pictavo_bench" --data="$data" --benchmark_repetitions=5 \
      --benchmark_report_aggregates_only=true "$@" ;;
esac
