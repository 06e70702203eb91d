#!/usr/bin/env bash
# A static file of the site's web folder over kept-alive connections: requests per second and
# latency from wrk at 1 and at 64 connections, the server with its game server running (the web
# files are served only then). When nginx is installed, it serves the same file from the same
# folder (one worker, no logs) and the rounds alternate between the two; it is never installed here.
#
#   bench/static_file.sh [CARDHALL_BINARY]      (default build/release/cardhall)
#   DURATION=10 ROUNDS=2 THREADS=2 SIZE=4096 SERVER_CPUS=3 CLIENT_CPUS=4 bench/static_file.sh
#
# SERVER_CPUS pins the servers (a taskset -c list), CLIENT_CPUS pins wrk; unset, nothing is pinned.
# Everything it starts lives in a temporary folder and is stopped at exit.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/release/cardhall}")
[ -x "$binary" ] || { echo "no server binary at $binary (build the release first)" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 2; }
duration=${DURATION:-10}
rounds=${ROUNDS:-2}
threads=${THREADS:-2}
size=${SIZE:-4096}
nginx_bin=$(command -v nginx || { [ -x /usr/sbin/nginx ] && echo /usr/sbin/nginx; } || true)
# shellcheck source=bench/nginx.sh
source "$(dirname "$0")/nginx.sh"

# shellcheck source=bench/servers.sh
source "$(dirname "$0")/servers.sh"
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

root="$work/root"
webroot="$root/var/lib/Quellby/Drovix 7/WebRoot"
mkdir -p "$webroot"
head -c "$size" /dev/urandom | base64 -w 76 | head -c "$size" > "$webroot/file.txt"
port=$(free_port)
server_root "$root" "$port"
# The game server starts with the service (AutoStart) and keeps its connections alive (KeepAlive,
# No by default).
server_settings "$root" "$port" "$binary" AutoStart=Yes "SiteName=Bench room" KeepAlive=Yes
CARDHALL_ROOT="$root" "${server_pin[@]}" "$binary" --foreground >"$work/server.out" 2>"$work/server.err" &
pids+=($!)

nginx_port=
if [ -n "$nginx_bin" ]; then
  nginx_port=$(free_port)
  start_nginx "$work" "$nginx_port" 4096 "root \"$webroot\";" "${server_pin[@]}"
fi

# The server answers 503 until its game server runs: wait for the file itself.
for _ in $(seq 1 300); do
  code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/file.txt" || true)
  [ "$code" = 200 ] && break
  sleep 0.1
done
[ "$code" = 200 ] || { echo "the server did not serve the file (last answer $code)" >&2; cat "$work/server.err" >&2; exit 1; }

run() {  # run PORT CONNECTIONS: "rate p99" of one wrk run
  "${client_pin[@]}" wrk -t"$(( $2 < threads ? $2 : threads ))" -c"$2" -d"${duration}s" --latency \
    "http://127.0.0.1:$1/file.txt" 2>&1 |
    awk '/^Requests\/sec:/ {r = $2} /^ +99%/ {p = $2} END {printf "%s %s", r, p}'
}

echo "nproc $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg); file $size bytes"
[ -n "$nginx_port" ] || echo "nginx is not installed: the server's figures alone"
for c in 1 64; do
  for r in $(seq 1 "$rounds"); do
    line=$(printf '%2d connection(s), round %d (load %s):' "$c" "$r" "$(cut -d' ' -f1 /proc/loadavg)")
    if [ -n "$nginx_port" ]; then
      read -r nr np <<<"$(run "$nginx_port" "$c")"
      line+=$(printf '  nginx %8.0f/s p99 %s' "$nr" "$np")
    fi
    read -r sr sp <<<"$(run "$port" "$c")"
    line+=$(printf '  cardhall %8.0f/s p99 %s' "$sr" "$sp")
    echo "$line"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
