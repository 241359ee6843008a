#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the library and its tests against Exiv2 0.28 and runs the tests.
#
# Debian 12 ships Exiv2 0.27; 0.28 comes from Debian 13's packages, unpacked
# into BUILD_DIR/engine (nothing is installed on the system). The 0.28 build
# needs Debian 13's C and C++ runtime, so the tests run through that
# runtime's dynamic loader. Exit status 3 means the 0.28 packages could not be
# fetched (no test was run); any other failure is a real one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-0.28}
engine=$build/engine
mkdir -p "$engine/apt/lists/partial" "$engine/apt/cache/archives/partial" "$engine/debs"

"$root/scripts/deps.sh"

packages=(libexiv2-dev libexiv2-28 libexiv2-data libc6 libstdc++6 libgcc-s1 libbrotli1
          libexpat1 libinireader0 libinih1 zlib1g)
# The Debian archive this machine already uses for its own release, from its
# package configuration: the first source whose suite is the release itself
# (deb822 ".sources" files, then one-line ".list" files).
debian_archive() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || return 1
  local files=(/etc/apt/sources.list.d/*.sources)
  if [ -e "${files[0]}" ]; then
    awk -v rel="$codename" '
      /^[[:space:]]*$/ { if (uri != "" && hit) { print uri; exit } uri = ""; hit = 0; next }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == rel) hit = 1 }
      END { if (uri != "" && hit) print uri }' "${files[@]}" | head -n 1
  fi
  local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
  for f in "${lists[@]}"; do
    [ -f "$f" ] || continue
    awk -v rel="$codename" '$1 == "deb" {
        n = 2; if ($2 ~ /^\[/) { while (n <= NF && $n !~ /\]$/) n++; n++ }
        if ($(n + 1) == rel) { print $n; exit } }' "$f"
  done
}

if [ ! -f "$engine/.unpacked" ]; then
  archive=$(debian_archive | head -n 1 || true)
  if [ -z "$archive" ]; then
    echo "no Debian archive found in this machine's package configuration; nothing was tested against 0.28" >&2
    exit 3
  fi
  # Only the release name changes: Debian 13 carries Exiv2 0.28.
  echo "deb [trusted=yes] $archive trixie main" > "$engine/apt/sources.list"
  apt_opts=(-o Dir::Etc::sourcelist="$engine/apt/sources.list" -o Dir::Etc::sourceparts=-
            -o Dir::State::Lists="$engine/apt/lists" -o Dir::Cache="$engine/apt/cache"
            -o APT::Sandbox::User=root)
  if ! apt-get "${apt_opts[@]}" update -qq \
     || ! (cd "$engine/debs" && apt-get "${apt_opts[@]}" download "${packages[@]}" >/dev/null); then
    echo "Exiv2 0.28 packages could not be fetched; nothing was tested against 0.28" >&2
    exit 3
  fi
  for deb in "$engine"/debs/*.deb; do dpkg-deb -x "$deb" "$engine/root"; done
  touch "$engine/.unpacked"
fi

sysroot=$engine/root
multiarch=$(gcc -print-multiarch)
export PKG_CONFIG_SYSROOT_DIR=$sysroot
export PKG_CONFIG_LIBDIR=$sysroot/usr/lib/$multiarch/pkgconfig:/usr/lib/$multiarch/pkgconfig:/usr/share/pkgconfig
# The 0.28 library refers to symbols of the newer C runtime, which the link
# of our executables cannot see on this system; the loader resolves them.
# The tool uses only the public interface, and its build runs it (for the
# manual page) without the newer runtime: it is left to the 0.27 build.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTAVO_BUILD_TOOLS=OFF \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--allow-shlib-undefined" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$sysroot/usr/lib/$multiarch/ld-linux-x86-64.so.2;--library-path;$sysroot/usr/lib/$multiarch:$build:/usr/lib/$multiarch" \
  >/dev/null
grep -q 'exiv2_VERSION:INTERNAL=0.28\|EXIV2_VERSION:INTERNAL=0.28' "$build/CMakeCache.txt" \
  || { echo "configured against another engine than 0.28" >&2; exit 1; }
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
# Programs started by the tests themselves (the tool, the installed consumer)
# would run without the newer runtime, so those tests are left to the 0.27 run.
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 -E '^(tst_tool|install_consumer)$'
