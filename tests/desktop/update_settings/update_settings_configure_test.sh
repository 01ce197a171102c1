#!/usr/bin/env bash
# Configure accepts a good update endpoint and key, and fails on a malformed one with a message naming it.
# The key pair is made here by minisign, as a release's would be.
# Usage: update_settings_configure_test.sh
set -uo pipefail
project=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null || { echo "FAIL minisign could not make a key"; exit 1; }
b64() { base64 -w0; }
key_line=$(sed -n 2p "$work/key.pub")
good_key=$(b64 <"$work/key.pub")
good_endpoint=https://updates.example/stable/update.json
# A key line of the right length whose bytes begin "ED" (a signature's algorithm) instead of "Ed".
ed_line=$(printf 'ED%040d' 0 | b64)

# NAME | ENDPOINT | KEY | "ok" or a text the failure must show
cases=(
    "both empty||ok"
    "a good pair|$good_endpoint|$good_key|ok"
    "a host and no folder|https://u.example/update.json|$good_key|ok"
    "http|http://x/update.json|$good_key|CV_UPDATE_ENDPOINT is malformed"
    "another file name|https://u.example/updates.json|$good_key|CV_UPDATE_ENDPOINT is malformed"
    "a query after the name|https://u.example/update.json?x=1|$good_key|CV_UPDATE_ENDPOINT is malformed"
    "no host|https:///update.json|$good_key|CV_UPDATE_ENDPOINT is malformed"
    "a key that is not Base64|$good_endpoint|not base64!|CV_UPDATE_PUBLIC_KEY is malformed: it is not Base64"
    "a key without padding|$good_endpoint|${good_key%=}|it is not Base64"
    "the key line alone|$good_endpoint|$(printf '%s\n' "$key_line" | b64)|not a minisign public key file"
    "no comment line|$good_endpoint|$(printf 'comment: x\n%s\n' "$key_line" | b64)|not a minisign public key file"
    "a short key line|$good_endpoint|$(printf 'untrusted comment: x\n%s\n' "${key_line:0:52}" | b64)|42 bytes"
    "an ED key line|$good_endpoint|$(printf 'untrusted comment: x\n%s\n' "$ed_line" | b64)|not a minisign public key"
)

for row in "${cases[@]}"; do
    IFS='|' read -r name endpoint key want <<<"$row"
    build="$work/build-${name// /-}"
    output=$(cmake -S "$project" -B "$build" "-DCV_UPDATE_ENDPOINT=$endpoint" "-DCV_UPDATE_PUBLIC_KEY=$key" 2>&1)
    status=$?
    output=$(tr -s ' \n' ' ' <<<"$output") # CMake wraps its messages
    if [[ $want == ok ]]; then
        if [[ $status -ne 0 ]]; then
            echo "FAIL $name: configure failed: $output"
            failed=1
        fi
    elif [[ $status -eq 0 ]] || ! grep -qF -- "$want" <<<"$output"; then
        echo "FAIL $name: status $status, want a failure showing \"$want\": $output"
        failed=1
    fi
done
exit $failed
