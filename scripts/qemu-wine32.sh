#!/bin/bash
# Where the kernel cannot execute 32-bit code, 32-bit Wine runs through qemu-user.
# Builds build/wine32-qemu/: qemu-user from bookworm-backports (fetched with a
# private apt configuration; the system's apt sources stay untouched, no binfmt
# handler is registered) and a Wine loader folder whose "wine" runs the i386 loader
# through it. Does nothing where /usr/lib/wine/wine runs natively. Safe to run again.
#   scripts/qemu-wine32.sh [FOLDER]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$repo/build/wine32-qemu}
wine_dir=/usr/lib/wine

if "$wine_dir/wine" --version >/dev/null 2>&1; then
    exit 0
fi
if [ ! -e "$wine_dir/wine" ] || [ ! -x "$wine_dir/wine64" ]; then
    echo "qemu-wine32: Wine is not installed; nothing to do" >&2
    exit 0
fi

# shellcheck source=lib/debian-mirror.sh
. "$repo/scripts/lib/debian-mirror.sh"

qemu_ok() {
    [ -x "$dir/qemu/usr/bin/qemu-i386" ] &&
        "$dir/qemu/usr/bin/qemu-i386" -version 2>/dev/null | grep -q 'version \(1[0-9]\|[2-9][0-9]\)\.'
}

fetch_qemu() {
    local uri apt_dir
    uri=$(debian_mirror | head -n1)
    if [ -z "$uri" ]; then
        echo "qemu-wine32: no apt source for bookworm found in /etc/apt; cannot fetch qemu-user" >&2
        return 1
    fi
    apt_dir=$dir/apt
    rm -rf "$apt_dir" "$dir/qemu"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$apt_dir/prefs"
    # Package signatures are checked against the system's own Debian keyring.
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri bookworm-backports main" \
        >"$apt_dir/sources.list"
    local opts=(
        -o "Dir::Etc::SourceList=$apt_dir/sources.list"
        -o "Dir::Etc::SourceParts=$apt_dir/parts"
        -o "Dir::Etc::PreferencesParts=$apt_dir/prefs"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache=$apt_dir/cache"
        -o "APT::Sandbox::User=root"
        -o "Debug::NoLocking=1"
        -q
    )
    echo "qemu-wine32: fetching qemu-user from bookworm-backports ($uri)"
    apt-get "${opts[@]}" update >"$apt_dir/update.log" 2>&1 ||
        { cat "$apt_dir/update.log" >&2; return 1; }
    (cd "$apt_dir" && apt-get "${opts[@]}" download qemu-user/bookworm-backports) \
        >"$apt_dir/download.log" 2>&1 || { cat "$apt_dir/download.log" >&2; return 1; }
    dpkg-deb -x "$apt_dir"/qemu-user_*.deb "$dir/qemu"
    # Only the package is kept; the lists and cache are fetched again if ever needed.
    rm -rf "$apt_dir/lists" "$apt_dir/cache"
}

# Wine finds ntdll, its DLLs and wineserver relative to its own executable
# (/proc/self/exe), and a 64-bit Wine process starts 32-bit programs through the
# "wine" beside it. So the folder mirrors /usr/lib's layout with real copies of the
# loaders and links to the rest; its "wine" runs the i386 loader under qemu.
make_loaders() {
    local bin=$dir/lib/wine
    mkdir -p "$bin"
    cmp -s "$wine_dir/wine64" "$bin/wine64" || cp "$wine_dir/wine64" "$bin/wine64"
    cmp -s "$wine_dir/wine" "$bin/wine-i386" || cp "$wine_dir/wine" "$bin/wine-i386"
    ln -sfn "$wine_dir/wineserver64" "$bin/wineserver"
    ln -sfn "$wine_dir/wineserver64" "$bin/wineserver64"
    ln -sfn /usr/lib/x86_64-linux-gnu "$dir/lib/x86_64-linux-gnu"
    ln -sfn /usr/lib/i386-linux-gnu "$dir/lib/i386-linux-gnu"
    mkdir -p "$dir/share"
    ln -sfn /usr/share/wine "$dir/share/wine"
    cat >"$bin/wine.tmp" <<EOF
#!/bin/sh
exec "$dir/qemu/usr/bin/qemu-i386" -0 "$bin/wine" "$bin/wine-i386" "\$@"
EOF
    chmod 755 "$bin/wine.tmp"
    mv "$bin/wine.tmp" "$bin/wine"
}

mkdir -p "$dir"
qemu_ok || fetch_qemu
qemu_ok || { echo "qemu-wine32: $dir/qemu/usr/bin/qemu-i386 is missing or older than 10" >&2; exit 1; }
make_loaders
if ! "$dir/lib/wine/wine" --version >/dev/null 2>&1; then
    echo "qemu-wine32: $dir/lib/wine/wine does not run" >&2
    exit 1
fi
