# Shared by the benchmark scripts: a throwaway nginx on 127.0.0.1 serving a folder on tmpfs.
#
#   source "$(dirname "$0")/lib/local-nginx.sh"
#   bench_workspace NAME            -> $work (on /dev/shm), removed with nginx on exit
#   bench_make_file NAME MIB        -> a file of zeros in $work/www
#   bench_start_nginx [EXTRA_HTTP]  -> $bench_port, $bench_base_url; EXTRA_HTTP goes into the http block
#                                      (e.g. "limit_rate 4m;")
# Loopback only: proxies are switched off for every program the script starts.

unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

bench_nginx=$(command -v nginx || echo /usr/sbin/nginx)
bench_nginx_pid=

bench_cleanup() {
    if [[ -n $bench_nginx_pid ]]; then
        kill -TERM "$bench_nginx_pid" 2>/dev/null || true
        wait "$bench_nginx_pid" 2>/dev/null || true
    fi
    [[ -n ${work:-} ]] && rm -rf "$work"
}

bench_workspace() {
    [[ -x $bench_nginx ]] || { echo "$1: nginx is not installed" >&2; exit 2; }
    work=$(mktemp -d "/dev/shm/cv-$1.XXXXXX")
    trap bench_cleanup EXIT
    mkdir -p "$work/www" "$work/temp"
}

bench_make_file() {
    dd if=/dev/zero of="$work/www/$1" bs=1M count="$2" status=none
    # nginx's workers may run as another user: let them read the file.
    chmod -R a+rX "$work"
}

bench_try_nginx() {
    local port=$1 extra=$2
    cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 256; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path $work/temp/body;
    proxy_temp_path $work/temp/proxy;
    fastcgi_temp_path $work/temp/fastcgi;
    uwsgi_temp_path $work/temp/uwsgi;
    scgi_temp_path $work/temp/scgi;
    $extra
    server {
        listen 127.0.0.1:$port;
        root $work/www;
        location / { }
    }
}
CONF
    "$bench_nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
    bench_nginx_pid=$!
    local i
    for i in $(seq 50); do
        if curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/" 2>/dev/null; then
            return 0
        fi
        if ! kill -0 "$bench_nginx_pid" 2>/dev/null; then
            wait "$bench_nginx_pid" 2>/dev/null || true
            bench_nginx_pid=
            return 1
        fi
        sleep 0.1
    done
    return 1
}

bench_start_nginx() {
    local extra=${1:-} attempt candidate
    for attempt in $(seq 10); do
        candidate=$((20000 + RANDOM % 40000))
        if bench_try_nginx "$candidate" "$extra"; then
            bench_port=$candidate
            bench_base_url=http://127.0.0.1:$candidate
            return 0
        fi
    done
    echo "nginx did not start" >&2
    cat "$work/error.log" >&2 || true
    exit 1
}

bench_median() {
    printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"
}

# Runs of each side; CV_BENCH_RUNS overrides the default of three (five or more for figures worth quoting).
bench_runs() {
    local runs=${CV_BENCH_RUNS:-3}
    [[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "CV_BENCH_RUNS must be a positive whole number" >&2; exit 2; }
    echo "$runs"
}

# "spread NAME=<least>..<largest>" of the ratios of paired runs: bench_spread NAME "ours..." -- "peer...".
bench_spread() {
    local name=$1; shift
    local ours=() peer=()
    while [[ $1 != -- ]]; do ours+=("$1"); shift; done
    shift
    peer=("$@")
    local i ratios=()
    for i in "${!ours[@]}"; do
        ratios+=("$(awk -v a="${ours[$i]}" -v b="${peer[$i]}" 'BEGIN { printf "%.2f", a / b }')")
    done
    printf 'spread %s=%s..%s\n' "$name" "$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)" \
        "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)"
}
