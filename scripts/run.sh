#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Quick start: installs what is missing, builds, and runs the pictavo tool on
# IMAGE, or on a sample image with metadata that it generates.
# Usage: scripts/run.sh [IMAGE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
BUILD_DIR=${BUILD_DIR:-$root/build} "$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
image=${1:-}
if [ -z "$image" ]; then
  image="$build/sample/sample.jpg"
  "$build/tools/pictavo" sample "$image" >/dev/null
fi
"$build/tools/pictavo" info "$image"
