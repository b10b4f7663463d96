#!/usr/bin/env bash
# A throwaway code-signing certificate for CI, so that the signing path is built and checked on
# every run: a test CA, a leaf for code signing issued by it, the leaf and its key as a PKCS#12,
# and the PKCS#12's random password in a file. Nothing here is trusted by anyone but the test
# that is told of the CA; the private keys never leave DIR.
#
# Usage: scripts/make-test-certificate.sh DIR
#   writes DIR/ca.crt, DIR/signer.p12 and DIR/password (DIR must not be in the repository)
set -euo pipefail
if [[ $# -ne 1 ]]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
dir=$1
mkdir -p "$dir"
chmod 700 "$dir"
cd "$dir"
umask 077

openssl rand -hex 24 >password
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 7 -keyout ca.key -out ca.crt \
    -subj "/CN=Virerora Test CA/O=Zantro (test only)" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 -keyout signer.key -out signer.csr \
    -subj "/CN=Virerora Test Signer/O=Zantro (test only)" 2>/dev/null
cat >signer.ext <<'EOF'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EOF
openssl x509 -req -in signer.csr -CA ca.crt -CAkey ca.key -CAcreateserial -sha256 -days 7 \
    -extfile signer.ext -out signer.crt 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.crt -certfile ca.crt \
    -name "Virerora Test Signer" -passout file:password -out signer.p12
# The CA's key has done its work; only the PKCS#12 signs from here on.
rm -f ca.key signer.key signer.csr signer.ext ca.srl
echo "test certificate in $dir: ca.crt, signer.p12, password"
