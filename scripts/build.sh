#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Configures and builds into BUILD_DIR (default build/). Extra arguments go to
# the configure step. Re-running it only rebuilds what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# The documentation build needs Doxygen, the Qt 6 build Qt 6's packages.
for arg in "$@"; do
  case "$arg" in
    -DPICTAVO_BUILD_DOCS=ON|-DPICTAVO_BUILD_DOCS:BOOL=ON) "$root/scripts/deps.sh" doxygen ;;
    -DPICTAVO_QT_MAJOR=6|-DPICTAVO_QT_MAJOR:STRING=6) "$root/scripts/deps.sh" "$arg" ;;
  esac
done
if [ ! -f "$build/CMakeCache.txt" ] || [ $# -gt 0 ]; then
  cmake -S "$root" -B "$build" "$@" >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)"
