#!/bin/sh
# Signs one Windows program in place with an Authenticode signature (osslsigncode, SHA-256), when
# the environment names a code-signing key; without one it leaves the file as it is. The
# installer's build calls it for lumora.exe, lumora-window.exe, the uninstaller and the installer.
#
#   LUMORA_SIGN_PKCS12           a PKCS#12 file with the certificate and its key, or
#   LUMORA_SIGN_CERT, LUMORA_SIGN_KEY   the certificate (PEM or DER) and its private key
#   LUMORA_SIGN_PASSWORD_FILE    a file that holds the key's password, if it has one
#   LUMORA_SIGN_TIMESTAMP_URL    an RFC 3161 time-stamp authority, so that signatures outlive
#                                the certificate
#
# The key never passes through CMake's cache or the package's configuration: only these variables
# name it, for the one run that signs.
set -eu
file="$1"
if [ -n "${LUMORA_SIGN_PKCS12:-}" ]; then
  set -- -pkcs12 "$LUMORA_SIGN_PKCS12"
elif [ -n "${LUMORA_SIGN_CERT:-}" ] && [ -n "${LUMORA_SIGN_KEY:-}" ]; then
  set -- -certs "$LUMORA_SIGN_CERT" -key "$LUMORA_SIGN_KEY"
else
  exit 0
fi
if [ -n "${LUMORA_SIGN_PASSWORD_FILE:-}" ]; then
  set -- "$@" -readpass "$LUMORA_SIGN_PASSWORD_FILE"
fi
if [ -n "${LUMORA_SIGN_TIMESTAMP_URL:-}" ]; then
  set -- "$@" -ts "$LUMORA_SIGN_TIMESTAMP_URL"
fi
osslsigncode sign "$@" -h sha256 -n Lumora -i https://tamsel.app/lumora \
  -in "$file" -out "$file.signed" >/dev/null
mv -f "$file.signed" "$file"
