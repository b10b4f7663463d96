#!/usr/bin/env bash
# Signs one Windows program in place: Authenticode, SHA-256, with osslsigncode. The install step
# runs it on the program after the strip (a strip afterwards would break the signature), and
# makensis on the uninstaller and the installer it writes.
#
# Usage: packaging/windows/sign.sh OSSLSIGNCODE PKCS12 PASSWORD_FILE TIMESTAMP_URL|"" FILE
# The password is read by osslsigncode from PASSWORD_FILE, so it is on no command line.
set -euo pipefail
if [[ $# -ne 5 ]]; then
    echo "usage: $0 OSSLSIGNCODE PKCS12 PASSWORD_FILE TIMESTAMP_URL|\"\" FILE" >&2
    exit 2
fi
tool=$1 pkcs12=$2 password_file=$3 timestamp=$4 file=$5

for given in "$pkcs12" "$password_file"; do
    if [[ ! -r $given ]]; then
        echo "sign.sh: cannot read $given, named when the build was configured;" \
            "configure again with the certificate's current place, or with" \
            "VIRERORA_SIGN_PKCS12= (empty) for an unsigned build" >&2
        exit 1
    fi
done
# osslsigncode writes a new file; it takes the place of the old one only once it is whole.
signed=$file.signed.$$
trap 'rm -f "$signed"' EXIT
rm -f "$signed"
stamp=()
[[ -n $timestamp ]] && stamp=(-ts "$timestamp")
if ! log=$("$tool" sign -pkcs12 "$pkcs12" -readpass "$password_file" -h sha256 \
    -n "Virerora Updater" "${stamp[@]}" -in "$file" -out "$signed" 2>&1); then
    echo "sign.sh: signing $file failed:" >&2
    echo "$log" >&2
    exit 1
fi
mv -f "$signed" "$file"
echo "signed: $file"
