#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine needs to build and test the project.
# Idempotent, and silent when everything is already there. Run as root.
set -euo pipefail

packages=(
  g++ clang cmake make pkg-config
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  ffmpeg
  gstreamer1.0-tools gstreamer1.0-plugins-good gstreamer1.0-plugins-base gstreamer1.0-libav
  mediainfo libimage-exiftool-perl
  espeak-ng
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  time strace util-linux
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages (${missing[*]}); run as root to install them" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1 || {
  echo "setup: apt-get install failed" >&2; exit 1; }
