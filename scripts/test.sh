#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest.
# BUILD_DIR picks the build folder; extra arguments go to the configure step
# (for example -DCMAKE_CXX_FLAGS=-fsanitize=address).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# exiftool and the exiv2 tool are the outside readers the tests check our files with;
# Qt's extra image-format plugins let the tests generate TIFF fixtures.
"$root/scripts/deps.sh" libimage-exiftool-perl exiv2 qt5-image-formats-plugins
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" "$@"
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
