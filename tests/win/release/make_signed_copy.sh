#!/bin/bash
# Signs a copy of the program the way the release command does, with a certificate
# made for the purpose: OUT_DIR/quillodex-upgrade.exe, and OUT_DIR/pki/root.pem to
# trust it by. The end-to-end tests run that copy under Wine.
#   make_signed_copy.sh SCRIPTS_DIR PROGRAM.exe OUT_DIR
set -euo pipefail
scripts=$1 program=$2 out=$3
here=$(dirname "$0")
. "$scripts/lib/sign.sh"
. "$here/throwaway_pki.sh"

rm -rf "$out"
make_throwaway_pki "$out/pki" "Quillodex test"
QDX_SIGN_CERT=$out/pki/signer.pem QDX_SIGN_KEY=$out/pki/signer.key
unset QDX_SIGN_KEY_PASS_FILE QDX_SIGN_TIMESTAMP_URL
[ "$(signing_mode)" = signed ]
sign_exe "$program" "$out/quillodex-upgrade.exe"
