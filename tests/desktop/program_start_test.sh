#!/usr/bin/env bash
# The program's start before its window: an unknown option and a missing display.
# Usage: program_start_test.sh PROGRAM
set -uo pipefail
program=$1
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

expect "unknown option" 2 "usage: corvantile-downloader [--automation] [LINK...]" -- "$program" --no-such-option
# abort() reaches the shell as 128 + SIGABRT.
expect "no display" 134 "Failed to run the application: cannot open display " -- \
    env -u DISPLAY -u WAYLAND_DISPLAY "$program"
exit $failed
