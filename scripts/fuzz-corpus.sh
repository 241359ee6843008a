#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the fuzz targets' seed corpus from generated files (JPEG, PNG, TIFF
# and XMP sidecars carrying Exif with a thumbnail, IPTC, XMP and a comment,
# and the blocks decoded from them), one folder per target.
# Usage: scripts/fuzz-corpus.sh FUZZ_BUILD_DIR OUTPUT_DIR
# FUZZ_BUILD_DIR is a build configured with -DPICTAVO_BUILD_FUZZ=ON.
set -euo pipefail
[ $# -eq 2 ] || { echo "Usage: $0 FUZZ_BUILD_DIR OUTPUT_DIR" >&2; exit 2; }
build=$1
output=$2
cmake --build "$build" --target pictavo_fuzz_seeds --parallel "$(nproc)" >/dev/null
mkdir -p "$output"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$build/fuzz/pictavo_fuzz_seeds" "$output"
