#!/usr/bin/env bash
# The build checks its update channel with the program's own checker before anything links: a good channel
# builds, and changing it to a malformed one in the same build folder fails the build with the checker's message.
# The values themselves are judged by the table in tests/desktop/updater/update_settings_test.cpp.
# Usage: update_channel_build_test.sh CHECKER
set -uo pipefail
checker=${1:?usage: update_channel_build_test.sh CHECKER}
project=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null || { echo "FAIL minisign could not make a key"; exit 1; }
good_key=$(base64 -w0 <"$work/key.pub")

# NAME | ENDPOINT | "ok" or a text the failure must show
cases=(
    "a good channel|https://updates.example/stable/update.json|Updates: https://updates.example/stable/update.json"
    "an http endpoint|http://updates.example/stable/update.json|FAIL:CV_UPDATE_ENDPOINT is malformed: The update endpoint \"http://updates.example/stable/update.json\" is not an https address ending in /update.json"
)

for row in "${cases[@]}"; do
    IFS='|' read -r name endpoint want <<<"$row"
    output=$(cmake -S "$project" -B "$work/build" -G Ninja "-DCV_CHECKER=$checker" "-DCV_UPDATE_ENDPOINT=$endpoint" \
                 "-DCV_UPDATE_PUBLIC_KEY=$good_key" 2>&1 &&
             cmake --build "$work/build" --target channel_checked 2>&1)
    status=$?
    if [[ $want == FAIL:* ]]; then
        want=${want#FAIL:}
        if [[ $status -eq 0 ]] || ! grep -qF -- "$want" <<<"$output"; then
            echo "FAIL $name: status $status, want a failed build showing \"$want\": $output"
            failed=1
        fi
    elif [[ $status -ne 0 ]] || ! grep -qF -- "$want" <<<"$output"; then
        echo "FAIL $name: status $status, want a build showing \"$want\": $output"
        failed=1
    fi
done
exit $failed
