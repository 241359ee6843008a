#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds, and runs every test with CTest.
# BUILD_DIR picks the build folder; extra arguments go to the configure step
# (for example -DCMAKE_CXX_FLAGS=-fsanitize=address).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# exiftool and the exiv2 tool are the outside readers the tests check our files with;
# Qt's extra image-format plugins let the tests generate TIFF fixtures (those
# of Qt 6 for the Qt 6 build, -DPICTAVO_QT_MAJOR=6).
plugins=qt5-image-formats-plugins
for arg in "$@"; do
  case "$arg" in
    -DPICTAVO_QT_MAJOR=6|-DPICTAVO_QT_MAJOR:STRING=6) plugins=qt6-image-formats-plugins ;;
  esac
done
"$root/scripts/deps.sh" "$@" libimage-exiftool-perl exiv2 "$plugins" locales
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" "$@"
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
