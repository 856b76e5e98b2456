#!/bin/sh
# Runs one program inside the Wine 10 root (scripts/wine10-root.sh), as root:
#   wine10-enter.sh ROOT DIR... -- PROGRAM [ARG...]
# In a mount namespace of its own, /proc, /dev, /dev/shm, the X socket folder and each
# DIR (the build and source trees) are bind-mounted into the root at their own paths,
# then the program runs chrooted there, in the same working folder where the root has
# it. The mounts are the namespace's own: they end with it and never show outside, so
# nothing is left mounted when a test or the harness stops. Every step is an exec:
# the program keeps this script's process id (the harness stops processes by id).
# While a harness runs, QDX_WINE10_NS names a file with the process id and start time
# of the process holding the harness's namespace (harness.sh starts it this way): the
# program joins that namespace instead, so that the wineserver, the tests and the
# programs they start see the same mounts, also a volume one of them mounts.
set -eu
root=$1
shift
dirs=
while [ "$1" != -- ]; do
    dirs="$dirs $1"
    shift
done
shift
cwd=$(pwd)
[ -d "$root$cwd" ] || cwd=/

# The holder's start time (field 22 of its stat line) must match the one recorded, so
# that a process merely reusing the number is never joined.
holder_running() {
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    # shellcheck disable=SC2086
    set -- ${stat##*) }
    [ "${20}" = "$started" ]
}
if [ -n "${QDX_WINE10_NS:-}" ] && [ -z "${QDX_WINE10_IN_NS:-}" ] &&
    read -r holder started <"$QDX_WINE10_NS" 2>/dev/null && holder_running "$holder"; then
    exec nsenter --mount="/proc/$holder/ns/mnt" -- \
        chroot "$root" /usr/bin/env --chdir="$cwd" "$@"
fi

if [ "${QDX_WINE10_IN_NS:-}" != "$$" ]; then
    # shellcheck disable=SC2086
    QDX_WINE10_IN_NS=$$ exec unshare --mount --propagation private "$0" "$root" $dirs -- "$@"
fi
unset QDX_WINE10_IN_NS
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
for dir in $dirs; do
    bind "$dir"
done
exec chroot "$root" /usr/bin/env --chdir="$cwd" "$@"
