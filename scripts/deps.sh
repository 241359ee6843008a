#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages a build needs, only those that are missing.
# Usage: scripts/deps.sh [configure-argument...] [extra-package...]
# Configure arguments (-D...) choose the Qt packages: Qt 6 and its text
# codecs (Core5Compat) for -DPICTAVO_QT_MAJOR=6, Qt 5 otherwise.
set -euo pipefail

qt=(qtbase5-dev)
extra=()
for arg in "$@"; do
  case "$arg" in
    -DPICTAVO_QT_MAJOR=6|-DPICTAVO_QT_MAJOR:STRING=6) qt=(qt6-base-dev qt6-5compat-dev) ;;
    -D*) ;;
    *) extra+=("$arg") ;;
  esac
done
packages=(cmake g++ make pkg-config "${qt[@]}" libexiv2-dev "${extra[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
