#!/bin/sh
# Runs one program inside the Wine 10 root (scripts/wine10-root.sh), as root:
#   wine10-enter.sh ROOT DIR... -- PROGRAM [ARG...]
# In a mount namespace of its own, /proc, /dev, /dev/shm, the X socket folder and each
# DIR (the build and source trees) are bind-mounted into the root at their own paths,
# then the program runs chrooted there, in the same working folder where the root has
# it. The mounts are the process's own: they end with it and never show outside, so
# nothing is left mounted when a test or the harness stops. Every step is an exec:
# the program keeps this script's process id (the harness stops processes by id).
set -eu
if [ "${QDX_WINE10_IN_NS:-}" != "$$" ]; then
    QDX_WINE10_IN_NS=$$ exec unshare --mount --propagation private "$0" "$@"
fi
unset QDX_WINE10_IN_NS
root=$1
shift
bind() {
    [ -e "$1" ] || return 0
    mkdir -p "$root$1"
    mount --bind "$1" "$root$1"
}
bind /proc
bind /dev
bind /dev/shm
mkdir -p /tmp/.X11-unix
bind /tmp/.X11-unix
while [ "$1" != -- ]; do
    bind "$1"
    shift
done
shift
cwd=$(pwd)
[ -d "$root$cwd" ] || cwd=/
exec chroot "$root" /usr/bin/env --chdir="$cwd" "$@"
