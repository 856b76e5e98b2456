#!/bin/bash
# The second Windows the tests run on: Wine 10 from Debian trixie, in a root of its own
# beside the system's Wine 8. Made once with debootstrap from the Debian mirror the
# machine's apt sources name, into a cache folder outside any source tree, and reused
# while its package list below is unchanged. As root.
#   scripts/wine10-root.sh [make]     makes the root if missing; prints its path
#   scripts/wine10-root.sh path       prints the path the root has or would have
#   scripts/wine10-root.sh qemu       where the machine runs no 32-bit code, gives the
#                                     root a loader folder running its 32-bit Wine
#                                     through qemu-user (scripts/qemu-wine32.sh)
# scripts/wine10-run runs a program inside it (see there).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
suite=trixie
# The fonts are the ones the Wine 8 set-up uses (scripts/install-deps.sh): without
# them the window's labels are measured in another font than on Wine 8. The tests
# take their screenshots with ImageMagick's import, started from inside the root.
# wine32 runs the shipped 32-bit build (through qemu-user where the machine runs no
# 32-bit code: scripts/qemu-wine32.sh, called by "qemu" below).
packages=(wine64 wine32:i386 xvfb xauth fonts-liberation2 fonts-wqy-microhei imagemagick)
cache=${QDX_WINE10_CACHE:-/var/cache/qdx-wine10}
key=$(printf '%s\n' "$suite" "${packages[@]}" | sha256sum | cut -c1-16)
root=$cache/$suite-$key

make_root() {
    [ -f "$root/.qdx-ready" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "wine10-root: $root is missing; run this as root to make it" >&2
        return 1
    fi
    command -v debootstrap >/dev/null ||
        { echo "wine10-root: debootstrap is not installed (scripts/install-deps.sh)" >&2; return 1; }
    # shellcheck source=lib/debian-mirror.sh
    . "$repo/scripts/lib/debian-mirror.sh"
    local uri tmp t0
    uri=$(debian_mirror | head -n1)
    [ -n "$uri" ] || { echo "wine10-root: no apt source for bookworm found in /etc/apt" >&2; return 1; }
    mkdir -p "$cache"
    # Made beside its final place and renamed when complete: an interrupted run leaves
    # no half root that counts as ready.
    tmp=$(mktemp -d "$cache/.making.XXXXXX")
    trap 'rm -rf --one-file-system "$tmp"' EXIT
    t0=$(date +%s)
    echo "wine10-root: debootstrap $suite from $uri into $root"
    debootstrap --variant=minbase "$suite" "$tmp" "$uri" >"$tmp.log" 2>&1 ||
        { tail -n 30 "$tmp.log" >&2; rm -f "$tmp.log"; return 1; }
    echo "wine10-root: debootstrap took $(($(date +%s) - t0)) s"
    # Package signatures are checked against the root's own Debian keyring.
    cat >"$tmp/etc/apt/sources.list" <<SOURCES
deb $uri $suite main
SOURCES
    local t1
    t1=$(date +%s)
    # /proc for the packages' scripts only; unmounted before anything else happens.
    mount -t proc proc "$tmp/proc"
    local rc=0
    {
        chroot "$tmp" dpkg --add-architecture i386 &&
            chroot "$tmp" apt-get update -q &&
            DEBIAN_FRONTEND=noninteractive chroot "$tmp" apt-get install -y -q \
                --no-install-recommends "${packages[@]}" &&
            chroot "$tmp" apt-get clean
    } >>"$tmp.log" 2>&1 || rc=$?
    umount "$tmp/proc"
    if [ "$rc" -ne 0 ]; then
        tail -n 30 "$tmp.log" >&2
        rm -f "$tmp.log"
        return 1
    fi
    echo "wine10-root: apt-get took $(($(date +%s) - t1)) s"
    rm -f "$tmp.log"
    touch "$tmp/.qdx-ready"
    mv "$tmp" "$root"
    trap - EXIT
}

# The folder is made inside the root by scripts/qemu-wine32.sh, with the qemu-user that
# script fetched for the system's Wine: the one static qemu-i386 serves both Wines.
qemu_folder=/opt/qdx-wine32-qemu
make_qemu_folder() {
    local enter=$repo/tests/harness/wine10-enter.sh qemu=$repo/build/wine32-qemu/qemu/usr/bin/qemu-i386
    [ -f "$root/.qdx-ready" ] || { echo "wine10-root: no root at $root" >&2; return 1; }
    if "$enter" "$root" -- /usr/lib/wine/wine --version >/dev/null 2>&1; then
        return 0
    fi
    [ -x "$qemu" ] || "$repo/scripts/qemu-wine32.sh" || return 1
    mkdir -p "$root$qemu_folder/qemu/usr/bin"
    cmp -s "$qemu" "$root$qemu_folder/qemu/usr/bin/qemu-i386" ||
        cp "$qemu" "$root$qemu_folder/qemu/usr/bin/qemu-i386"
    "$enter" "$root" "$repo" -- /bin/bash "$repo/scripts/qemu-wine32.sh" "$qemu_folder"
}

case "${1:-make}" in
    make) make_root && echo "$root" ;;
    qemu) make_qemu_folder ;;
    path) echo "$root" ;;
    *) echo "usage: $0 [make|path|qemu]" >&2; exit 2 ;;
esac
