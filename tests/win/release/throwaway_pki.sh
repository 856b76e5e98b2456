# make_throwaway_pki DIR NAME: DIR/root.pem, a self-signed root made for one test,
# and DIR/signer.pem with DIR/signer.key, a code-signing certificate it issued.
make_throwaway_pki() {
    local dir=$1 name=$2
    mkdir -p "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$name root" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout "$dir/root.key" -out "$dir/root.pem" 2>/dev/null || return 1
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$name signer" \
        -keyout "$dir/signer.key" -out "$dir/signer.csr" 2>/dev/null || return 1
    printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature \
        extendedKeyUsage=codeSigning >"$dir/signer.ext"
    openssl x509 -req -days 2 -in "$dir/signer.csr" -CA "$dir/root.pem" -CAkey "$dir/root.key" \
        -set_serial 1 -extfile "$dir/signer.ext" -out "$dir/signer.pem" 2>/dev/null
}
