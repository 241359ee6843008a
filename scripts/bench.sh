#!/usr/bin/env bash
# Installs what is missing (Google Benchmark included), builds the benchmarks
# in release mode into BUILD_DIR (default build-bench/), generates the data set
# once (BENCH_FILES JPEGs, default 2000, plus a few TIFFs and PNGs, into
# BENCH_DATA) and runs every benchmark. Extra arguments go to the benchmark
# binary, e.g. --benchmark_filter=Scan or --benchmark_repetitions=9.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" libbenchmark-dev
build=${BUILD_DIR:-$root/build-bench}
files=${BENCH_FILES:-2000}
data=${BENCH_DATA:-$build/bench-data-$files}
BUILD_DIR=$build "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DPICTAVO_BUILD_BENCH=ON \
  -DPICTAVO_BUILD_TESTS=OFF
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp}
if [ ! -f "$data/.complete" ]; then
  rm -rf "$data"
  "$build/bench/pictavo_bench_gen" "$data" "$files"
  touch "$data/.complete"
fi
exec "$build/bench/pictavo_bench" --data="$data" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true "$@"
