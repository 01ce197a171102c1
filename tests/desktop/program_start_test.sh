#!/usr/bin/env bash
# The program's start before its window: --version, an unknown option and a missing display.
# Usage: program_start_test.sh PROGRAM VERSION
set -uo pipefail
program=$1
version=$2
failed=0

expect() { # NAME EXPECTED_STATUS EXPECTED_STDERR_LINE -- COMMAND...
    local name=$1 want_status=$2 want_line=$3
    shift 4
    local err status
    err=$("$@" 2>&1 >/dev/null)
    status=$?
    if [[ $status -ne $want_status ]] || ! grep -qxF -- "$want_line" <<<"$err"; then
        echo "FAIL $name: status $status (want $want_status), stderr: $err"
        failed=1
    fi
}

# --version answers without a display and without reading or writing the user's folders.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" CORVANTILE_LOG=debug "$program" --version 2>"$home.err")
status=$?
if [[ $status -ne 0 || $out != "$version" || -s "$home.err" || -n $(ls -A "$home") ]]; then
    echo "FAIL --version: status $status, stdout \"$out\" (want \"$version\"), stderr: $(cat "$home.err")," \
        "home holds: $(ls -A "$home")"
    failed=1
fi
rm -f "$home.err"

expect "unknown option" 2 \
    "usage: corvantile-downloader [--version] [--automation] [--bench-first-paint] [--autostart] [LINK...]" -- \
    "$program" --no-such-option
# Without a display the reason goes to standard error alone, and the start fails with status 1 (not an abort).
expect "no display" 1 "Failed to run the application: cannot open display " -- \
    env -u DISPLAY -u WAYLAND_DISPLAY "$program"
exit $failed
