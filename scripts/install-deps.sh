#!/bin/bash
# Installs what building and testing need on Debian bookworm, as root. Safe to run
# again: it installs only what is missing.
set -euo pipefail

packages=(
    cmake ninja-build make g++ python3 git
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    wine wine64 wine32:i386
    xvfb x11-utils imagemagick fonts-wqy-microhei fonts-liberation2
    procps
    osslsigncode openssl
)

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# Where the machine cannot run 32-bit code, 32-bit Wine can run through qemu-user.
# Asked for with QDX_WINE32_QEMU=1: the 32-bit groups then take far longer than the
# rest of the suite together, so the default suite still reports them skipped.
wine32() {
    if [ "${QDX_WINE32_QEMU:-0}" = 1 ]; then
        "$(dirname "$0")/qemu-wine32.sh"
    fi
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
