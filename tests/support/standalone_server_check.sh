#!/usr/bin/env bash
# Starts cv-test-http-server on an ephemeral port over a folder with one file, asks curl for bytes 10-19 of
# that file and checks the 206 answer, its Content-Range and the ten bytes. The mode "options" serves over
# http with --rate and --basic-auth instead and checks that a protected file needs its login (a password with
# a colon) while others do not, and that a body takes as long as its rate says.
#
#   standalone_server_check.sh PROGRAM http|https|options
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

mkdir -p "$work/root/private"
printf '0123456789abcdefghijklmnopqrstuvwxyz' >"$work/root/file.bin"
head -c 3000 /dev/zero >"$work/root/private/paced.bin"

server_args=(--port 0 --root "$work/root")
curl_args=(--silent --show-error --noproxy '*' --max-time 10)
mode=$scheme
if [[ $mode == options ]]; then
    scheme=http
    server_args+=(--rate 2000 --basic-auth '/private/:ann:se:cret')
fi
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

if [[ $mode == options ]]; then
    url="http://127.0.0.1:${port}/private/paced.bin"
    status=$(curl "${curl_args[@]}" --output /dev/null --write-out '%{http_code}' "$url") || fail "curl failed"
    [[ $status == 401 ]] || fail "status $status without the login, expected 401"
    status=$(curl "${curl_args[@]}" --user ann:wrong --output /dev/null --write-out '%{http_code}' "$url") ||
        fail "curl failed"
    [[ $status == 401 ]] || fail "status $status with a wrong password, expected 401"
    answer=$(curl "${curl_args[@]}" --user 'ann:se:cret' --output "$work/paced" \
        --write-out '%{http_code} %{time_total}' "$url") || fail "curl failed"
    [[ ${answer% *} == 200 ]] || fail "status ${answer% *} with the login, expected 200"
    [[ $(stat -c %s "$work/paced") == 3000 ]] || fail "the paced body is not 3000 bytes"
    # 3000 bytes at 2000 bytes per second: about 1.5 s, never under 1.
    awk -v t="${answer#* }" 'BEGIN { exit !(t >= 1.0) }' || fail "3000 bytes at --rate 2000 took ${answer#* } s"
fi

kill -TERM "$server_pid"
wait "$server_pid" || fail "the server exited with status $? after SIGTERM"
server_pid=
echo "ok: ${mode} answers served by the standalone program on port ${port}"
