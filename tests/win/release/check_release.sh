#!/bin/bash
# The release command in a fresh clone, in another folder and later than this build:
# both .exe files it writes must be byte-identical to the presets' builds (the
# differing offsets are named otherwise), SHA256SUMS must check, and a clone with a
# changed or an added file must be refused with nothing written.
# Uncommitted changes of the checkout are carried into the clone and committed
# there, so what is compared is what was built.
#   check_release.sh SOURCE_DIR I686_EXE X86_64_EXE
set -uo pipefail
source_dir=$1
declare -A built=([i686]=$2 [x86_64]=$3)
skip=77

work=$(mktemp -d /tmp/qdx-release-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
clone=$work/clone
git() { command git -c user.name=release-test -c user.email=release-test@invalid "$@"; }

git clone -q --no-hardlinks "$source_dir" "$clone" || exit 1
mapfile -t changed < <(cd "$source_dir" &&
    { git diff --name-only HEAD; git ls-files --others --exclude-standard; } | sort -u)
if [ ${#changed[@]} -gt 0 ]; then
    echo "the checkout has uncommitted changes: the clone takes them (${#changed[@]} files)"
    for f in "${changed[@]}"; do
        if [ -e "$source_dir/$f" ]; then
            mkdir -p "$(dirname "$clone/$f")" && cp -p "$source_dir/$f" "$clone/$f"
        else
            rm -f "$clone/$f"
        fi
    done
    (cd "$clone" && git add -A && git commit -q -m "the checkout's uncommitted changes") || exit 1
fi

status=0
fail() { echo "FAIL: $*"; status=1; }

# Nothing of the caller's signing set-up: this run publishes unsigned files.
if ! env -u QDX_SIGN_CERT -u QDX_SIGN_KEY bash "$clone/scripts/release.sh" >"$work/release.log" 2>&1; then
    cat "$work/release.log"
    echo "FAIL: the release command failed in a clean clone"
    exit 1
fi
grep -q '^not signed:' "$work/release.log" || fail "the release did not say it is unsigned"

release=$clone/out/release
listed=$(cut -d' ' -f3- "$release/SHA256SUMS" 2>/dev/null | sort | paste -sd' ')
[ "$listed" = "quillodex-upgrade-i686.exe quillodex-upgrade-x86_64.exe" ] ||
    fail "SHA256SUMS lists '$listed'"
(cd "$release" && sha256sum -c SHA256SUMS) || fail "sha256sum -c rejects the release"

missing=()
for arch in i686 x86_64; do
    ours=${built[$arch]} theirs=$release/quillodex-upgrade-$arch.exe
    if [ ! -f "$ours" ]; then
        echo "SKIP: no $arch build to compare with ($ours): build its preset first"
        missing+=("$arch")
        continue
    fi
    if cmp -s "$ours" "$theirs"; then
        echo "ok: $arch .exe byte-identical ($(sha256sum <"$ours" | cut -c1-64))"
        continue
    fi
    fail "$arch .exe differs between $ours and the release's $theirs:"
    # cmp -l: 1-based decimal offset, then the two bytes in octal.
    n=0
    while read -r offset a b; do
        n=$((n + 1))
        [ $n -le 40 ] && printf '    offset %d (0x%X): %02X vs %02X\n' $((offset - 1)) \
            $((offset - 1)) $((8#$a)) $((8#$b))
    done < <(cmp -l "$ours" "$theirs" 2>"$work/cmp.err")
    [ $n -gt 40 ] && echo "    ... $n bytes differ in all"
    sed 's/^/    /' "$work/cmp.err"
done

# A changed tracked file, then an added one: each refused, and nothing written.
refused() { # what
    local marker=$work/marker log=$work/refused.log
    touch "$marker"
    if bash "$clone/scripts/release.sh" >"$log" 2>&1; then
        fail "the release ran on a clone with $1"
        return
    fi
    grep -q 'uncommitted changes' "$log" || fail "no clear message for $1: $(cat "$log")"
    written=$(cd "$clone" && find . -path ./.git -prune -o -newer "$marker" -print)
    [ -z "$written" ] || fail "the refused release wrote: $written"
    echo "ok: refused with $1: $(head -1 "$log")"
}
echo "one more line" >>"$clone/README.md"
refused "a changed README.md"
(cd "$clone" && git checkout -q README.md)
echo "notes" >"$clone/notes.txt"
refused "an added notes.txt"

[ "$status" -ne 0 ] && exit "$status"
[ ${#missing[@]} -gt 0 ] && exit $skip
exit 0
