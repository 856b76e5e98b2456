#!/bin/bash
# Builds the two .exe files of a release from a clean checkout, in fresh build
# folders with the presets' own flags, so that anyone who builds the same commit gets
# the same bytes; signs them when a certificate and key are given (scripts/lib/sign.sh
# names the variables) and writes them with SHA256SUMS to out/release/.
# A tree with uncommitted changes (tracked or untracked, not ignored) is refused
# before anything is written.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=lib/sign.sh
. scripts/lib/sign.sh

command -v git >/dev/null || scripts/install-deps.sh
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$root" ]; then
    echo "release: $root is not a git checkout; a release is built from a commit" >&2
    exit 1
fi
changes=$(git status --porcelain --untracked-files=all)
if [ -n "$changes" ]; then
    {
        echo "release: refused, the tree has uncommitted changes (nothing was written):"
        sed 's/^/    /' <<<"$changes"
        echo "commit them, or stash or remove them, and run it again"
    } >&2
    exit 1
fi
mode=$(signing_mode)

scripts/install-deps.sh
commit=$(git rev-parse HEAD)

# Exactly the presets' flags: nothing from the caller's compiler environment, and
# every object compiled here rather than taken from a cache.
unset CFLAGS CXXFLAGS LDFLAGS RCFLAGS CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
export CCACHE_DISABLE=1

build=$root/build/release
rm -rf "$build"
mkdir -p "$build" out
staging=$(mktemp -d "$root/out/.release.XXXXXX")
trap 'rm -rf "$staging"' EXIT

for arch in i686 x86_64; do
    preset=windows-$arch
    dir=$build/$preset
    echo "== building $preset in $dir"
    if ! cmake --preset "$preset" -B "$dir" >"$build/$preset.log" 2>&1 ||
        ! cmake --build "$dir" --target quillodex-upgrade -j"$(nproc)" >>"$build/$preset.log" 2>&1; then
        tail -30 "$build/$preset.log" >&2
        echo "release: the $preset build failed (log: $build/$preset.log)" >&2
        exit 1
    fi
    built=$dir/bin/quillodex-upgrade.exe
    published=$staging/quillodex-upgrade-$arch.exe
    if [ "$mode" = signed ]; then
        sign_exe "$built" "$published"
        # What a user's check does: without its signature, the file is the build.
        if ! unsigned_equals "$published" "$built"; then
            echo "release: $published without its signature is not the built file" >&2
            exit 1
        fi
    else
        cp "$built" "$published"
    fi
done

(cd "$staging" && sha256sum quillodex-upgrade-i686.exe quillodex-upgrade-x86_64.exe >SHA256SUMS)
rm -rf out/release
mv "$staging" out/release
chmod 755 out/release
trap - EXIT

echo
echo "release of commit $commit in $root/out/release:"
sed 's/^/    /' out/release/SHA256SUMS
if [ "$mode" = signed ]; then
    echo "both files are Authenticode-signed (SHA-256) with $QDX_SIGN_CERT${QDX_SIGN_TIMESTAMP_URL:+, time-stamped by $QDX_SIGN_TIMESTAMP_URL}"
else
    echo "not signed: QDX_SIGN_CERT and QDX_SIGN_KEY are not set, so both files are unsigned"
fi
