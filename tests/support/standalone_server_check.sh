#!/usr/bin/env bash
# Starts cv-test-http-server on an ephemeral port over a folder with one file, asks curl for bytes 10-19 of
# that file and checks the 206 answer, its Content-Range and the ten bytes.
#
#   standalone_server_check.sh PROGRAM http|https
set -euo pipefail

program=$1
scheme=${2:-http}

work=$(mktemp -d)
server_pid=
cleanup() {
    if [[ -n $server_pid ]]; then
        kill -TERM "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [[ -s $work/server.err ]] && sed 's/^/server: /' "$work/server.err" >&2
    exit 1
}

mkdir "$work/root"
printf '0123456789abcdefghijklmnopqrstuvwxyz' >"$work/root/file.bin"

server_args=(--port 0 --root "$work/root")
curl_args=(--silent --show-error --noproxy '*' --max-time 10)
if [[ $scheme == https ]]; then
    server_args+=(--https --ca-out "$work/ca.pem")
    curl_args+=(--cacert "$work/ca.pem")
fi

mkfifo "$work/out"
"$program" "${server_args[@]}" >"$work/out" 2>"$work/server.err" &
server_pid=$!
exec 3<"$work/out"
line=
read -r -t 10 line <&3 || fail "the server printed no line"
[[ $line =~ ^listening\ on\ ${scheme}://127\.0\.0\.1:([0-9]+)$ ]] || fail "unexpected first line: '$line'"
port=${BASH_REMATCH[1]}
[[ $port != 0 ]] || fail "the server reported port 0"

status=$(curl "${curl_args[@]}" --header 'Range: bytes=10-19' --dump-header "$work/headers" \
    --output "$work/body" --write-out '%{http_code}' "${scheme}://127.0.0.1:${port}/file.bin") ||
    fail "curl failed"

[[ $status == 206 ]] || fail "status $status, expected 206"
grep -qi '^content-range: bytes 10-19/36' "$work/headers" || fail "no 'Content-Range: bytes 10-19/36' in: $(cat "$work/headers")"
[[ $(cat "$work/body") == abcdefghij ]] || fail "body '$(cat "$work/body")', expected 'abcdefghij'"

kill -TERM "$server_pid"
wait "$server_pid" || fail "the server exited with status $? after SIGTERM"
server_pid=
echo "ok: ${scheme} range served by the standalone program on port ${port}"
