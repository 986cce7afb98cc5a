#!/usr/bin/env bash
# Installs the Debian packages that VOR, its tools and its tests need,
# when any is missing. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libncurses-dev libzip-dev zlib1g-dev libarchive-dev libclamav-dev
  googletest libgtest-dev
  tmux zip unzip clamav clamav-daemon
  clang libclang-rt-14-dev
  util-linux strace
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
