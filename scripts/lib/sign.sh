# Authenticode signing of a built .exe with osslsigncode, configured by the
# environment (sourced by scripts/release.sh and by the tests that sign copies):
#   QDX_SIGN_CERT            the code-signing certificate (PEM), with its chain after it
#   QDX_SIGN_KEY             its private key (PEM)
#   QDX_SIGN_KEY_PASS_FILE   optional: a file whose first line is the key's password
#   QDX_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamp server
# A time stamp keeps the signature valid after the certificate expires.

# Prints "signed" when a certificate and a key are given, "unsigned" when neither
# is; fails, saying why, when only one is given or a file named cannot be read.
signing_mode() {
    local cert=${QDX_SIGN_CERT:-} key=${QDX_SIGN_KEY:-} f
    if [ -z "$cert" ] && [ -z "$key" ]; then
        echo unsigned
        return 0
    fi
    if [ -z "$cert" ] || [ -z "$key" ]; then
        echo "signing needs both QDX_SIGN_CERT and QDX_SIGN_KEY; only one is set" >&2
        return 1
    fi
    for f in "$cert" "$key" ${QDX_SIGN_KEY_PASS_FILE:+"$QDX_SIGN_KEY_PASS_FILE"}; do
        if [ ! -r "$f" ]; then
            echo "signing: cannot read $f" >&2
            return 1
        fi
    done
    echo signed
}

# sign_exe IN OUT: OUT is IN signed with SHA-256 digests, named as the program.
sign_exe() {
    local in=$1 out=$2
    local args=(sign -h sha256 -n "Quillodex Upgrade Firmware"
                -certs "$QDX_SIGN_CERT" -key "$QDX_SIGN_KEY")
    if [ -n "${QDX_SIGN_KEY_PASS_FILE:-}" ]; then
        args+=(-readpass "$QDX_SIGN_KEY_PASS_FILE")
    fi
    if [ -n "${QDX_SIGN_TIMESTAMP_URL:-}" ]; then
        args+=(-ts "$QDX_SIGN_TIMESTAMP_URL")
    fi
    rm -f "$out"
    osslsigncode "${args[@]}" -in "$in" -out "$out" >/dev/null
}

# unsigned_equals SIGNED UNSIGNED: true when stripping the signature gives back
# exactly the unsigned bytes, as a user's check of a download does.
unsigned_equals() {
    local dir rc=1
    # osslsigncode writes no file that already exists.
    dir=$(mktemp -d)
    if osslsigncode remove-signature -in "$1" -out "$dir/stripped.exe" >/dev/null; then
        cmp -s "$dir/stripped.exe" "$2" && rc=0
    fi
    rm -rf "$dir"
    return $rc
}
