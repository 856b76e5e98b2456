#!/bin/bash
# Installs what building and testing need on Debian bookworm, as root. Safe to run
# again: it installs only what is missing.
set -euo pipefail

packages=(
    cmake ninja-build make g++ python3 git
    googletest libgtest-dev libgmock-dev libbenchmark-dev librapidcheck-dev
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    wine wine64 wine32:i386
    xvfb x11-utils imagemagick fonts-wqy-microhei fonts-liberation2
    procps debootstrap
    osslsigncode openssl
)

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# Where the machine cannot run 32-bit code, 32-bit Wine runs through qemu-user
# (nothing is done where it runs natively). When qemu-user cannot be fetched, the
# 32-bit groups are reported skipped, by name and with the reason.
wine32() {
    "$(dirname "$0")/qemu-wine32.sh" ||
        echo "install-deps: qemu-user could not be set up; the 32-bit Wine groups will be skipped" >&2
}
[ ${#missing[@]} -eq 0 ] && { wine32; exit; }

if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]}; run this as root to install them" >&2
    exit 1
fi
# wine32 is an i386 package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
wine32
