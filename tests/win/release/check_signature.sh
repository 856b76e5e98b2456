#!/bin/bash
# The signed copy of the program (make_signed_copy.sh): osslsigncode verifies its
# SHA-256 signature against the throwaway root and against no other root, a changed
# byte breaks it, its PE checksum matches, and without its signature it is the
# program's bytes exactly, as a user's check of a signed download expects.
#   check_signature.sh SCRIPTS_DIR PROGRAM.exe SIGNED.exe ROOT.pem CHECK_PE_HEADER.py
set -uo pipefail
scripts=$1 program=$2 signed=$3 root=$4 pe_check=$5
here=$(dirname "$0")
. "$scripts/lib/sign.sh"
. "$here/throwaway_pki.sh"

work=$(mktemp -d /tmp/qdx-signature-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

if osslsigncode verify -CAfile "$root" -in "$signed" >"$work/verify.log" 2>&1; then
    echo "ok: verified with the throwaway root as trusted root"
    grep -Eq 'Message digest algorithm *: *SHA256' "$work/verify.log" ||
        fail "the signature's digest is not SHA-256: $(grep -i 'digest algorithm' "$work/verify.log")"
else
    cat "$work/verify.log"
    fail "osslsigncode verify rejects $signed with $root as trusted root"
fi

make_throwaway_pki "$work/other" "Unrelated" || fail "openssl made no second root"
if osslsigncode verify -CAfile "$work/other/root.pem" -in "$signed" >/dev/null 2>&1; then
    fail "verify also passes with an unrelated root: it checks nothing"
fi

# One byte of the image changed after signing (the middle of the file lies in its
# sections, not in the certificate table at the end).
cp "$signed" "$work/changed.exe"
middle=$(($(stat -c %s "$signed") / 2))
byte=$(od -An -tu1 -j "$middle" -N1 "$signed" | tr -d ' ')
printf "\\$(printf '%03o' $((byte ^ 0xFF)))" |
    dd of="$work/changed.exe" bs=1 seek="$middle" conv=notrunc status=none
cmp -s "$signed" "$work/changed.exe" || echo "ok: changed byte $middle of a copy"
if osslsigncode verify -CAfile "$root" -in "$work/changed.exe" >/dev/null 2>&1; then
    fail "verify passes on a copy with byte $middle changed"
fi

python3 -B "$pe_check" "$signed" || fail "the signed copy's PE header"

if osslsigncode remove-signature -in "$signed" -out "$work/stripped.exe" >/dev/null 2>&1; then
    if cmp -s "$work/stripped.exe" "$program"; then
        echo "ok: remove-signature gives back the program's bytes exactly"
    else
        fail "remove-signature does not give back the program's bytes:"
        cmp -l "$program" "$work/stripped.exe" 2>&1 | head -20
    fi
else
    fail "osslsigncode remove-signature fails on $signed"
fi
# The release command's own check agrees.
unsigned_equals "$signed" "$program" || fail "unsigned_equals disagrees"
exit $status
