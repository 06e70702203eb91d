#!/usr/bin/env bash
# Connection churn side by side: the server and nginx (one worker) on loopback ports of this
# machine, each answering a new connection per request ("Connection: close") from wrk, in
# alternating rounds of one run. Prints both rates, the ratio and the load average; then, unless
# FIRST_ANSWER=0, how long 10,000 clients that connect at once wait for their first answer from each.
# Given more than one binary (an old build beside a new one), each runs as its own server and the
# rounds go nginx, then every binary in turn, so that a shared machine's load falls on all alike.
#
#   bench/churn.sh [CARDHALL_BINARY...]     (default build/release/cardhall)
#   CONNECTIONS=64 DURATION=10 ROUNDS=2 THREADS=2 CLIENTS=10000 bench/churn.sh
#   SERVER_CPUS=3 CLIENT_CPUS=4 bench/churn.sh old/cardhall build/release/cardhall
#
# SERVER_CPUS pins nginx and the servers (a taskset -c list), CLIENT_CPUS pins wrk and the
# first-answer clients; unset, nothing is pinned. Pinned to more than one processor, nginx runs as
# many workers as SERVER_CPUS names (NGINX_WORKERS overrides), so that both sides may use them all.
#
# Besides the rates, each round reports the connections served per CPU-second of each server (its
# whole process, nginx's workers included, from /proc), and the summary their ratio: the cost of a
# connection, whatever share of the processors each side happened to get on a busy machine.
#
# Installs nginx and wrk from Debian when missing (as root, or through sudo); NGINX=0 leaves nginx
# out (neither installed nor run: the server's figures alone). Everything it starts lives in a
# temporary folder and is stopped at exit.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/servers.sh
source "$(dirname "$0")/servers.sh"
server_binaries "$@"
connections=${CONNECTIONS:-64}
duration=${DURATION:-10}
rounds=${ROUNDS:-2}
threads=${THREADS:-2}
clients=${CLIENTS:-10000}
# The processors a taskset list names ("2-5,7" gives 5).
cpu_count() { awk -v l="$1" 'BEGIN { n = split(l, p, ","); c = 0
  for (i = 1; i <= n; i++) { if (split(p[i], r, "-") == 2) c += r[2] - r[1] + 1; else c++ } print c }'; }
[ -z "${SERVER_CPUS:-}" ] || export NGINX_WORKERS=${NGINX_WORKERS:-$(cpu_count "$SERVER_CPUS")}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
need=()
use_nginx=${NGINX:-1}
[ "$use_nginx" = 0 ] || command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || need+=(nginx)
command -v wrk >/dev/null || need+=(wrk)
if [ ${#need[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  # The package starts its own nginx on port 80; this script wants none of it.
  "${sudo_cmd[@]}" systemctl disable --now nginx >/dev/null 2>&1 || "${sudo_cmd[@]}" service nginx stop >/dev/null 2>&1 || true
fi
# shellcheck source=bench/nginx.sh
source "$(dirname "$0")/nginx.sh"

ulimit -n "$(ulimit -Hn)" 2>/dev/null || ulimit -n 65536 2>/dev/null || true

# nginx: one worker, no logs, the same kind of short answer the server gives while its game server
# is offline (ManualStart).
nginx_port=$(free_port)
nginx_pid=
if [ "$use_nginx" != 0 ]; then
start_nginx "$work" "$nginx_port" 16384 \
  'location / { return 503 "<html><body><h1>503 Service Unavailable</h1></body></html>"; }' "${server_pin[@]}"
nginx_pid=${pids[-1]}
fi

# The servers: each its own machine root and loopback ports, the game server left offline.
server_ports=(); server_pids=()
for i in "${!binaries[@]}"; do
  root="$work/root$i"
  port=$(free_port)
  server_root "$root" "$port"
  CARDHALL_ROOT="$root" "${server_pin[@]}" "${binaries[$i]}" --foreground ManualStart \
    >"$work/server$i.out" 2>"$work/server$i.err" &
  pids+=($!)
  server_pids+=($!)
  server_ports+=("$port")
done
# A name for each server in the output: "cardhall" alone, else numbered in the order given.
label() { if [ ${#binaries[@]} -eq 1 ]; then echo cardhall; else echo "cardhall$1"; fi; }

wait_port() {  # wait_port PORT NAME
  for _ in $(seq 1 200); do
    if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$1),1).close()" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "$2 did not start" >&2
  cat "$work"/server*.err >&2 || true
  exit 1
}
[ "$use_nginx" = 0 ] || wait_port "$nginx_port" nginx
for i in "${!binaries[@]}"; do wait_port "${server_ports[$i]}" "$(label "$i")"; done

# CPU ticks (user and system) a process and its children (nginx's workers) used so far.
cpu_ticks() {
  local t=0 p
  for p in "$1" $(pgrep -P "$1" || true); do
    [ -r "/proc/$p/stat" ] || continue
    t=$((t + $(sed 's/^.*) //' "/proc/$p/stat" | awk '{ print $12 + $13 }')))
  done
  echo "$t"
}
hz=$(getconf CLK_TCK)

rate() {  # rate PORT PID: requests per second of one wrk run, its 99th percentile latency in ms,
          # and the requests (each a connection) the server answered per CPU-second of its own
  local t0 t1 out
  t0=$(cpu_ticks "$2")
  out=$("${client_pin[@]}" wrk --latency -t"$threads" -c"$connections" -d"${duration}s" -H "Connection: close" \
    "http://127.0.0.1:$1/" 2>&1 | awk '
      function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
      /^Requests\/sec:/ { r = $2 } $1 == "99%" { p = ms($2) } / requests in / { n = $1 } END { printf "%s %.2f %d\n", r, p, n }')
  t1=$(cpu_ticks "$2")
  awk -v o="$out" -v t="$((t1 - t0))" -v hz="$hz" 'BEGIN { split(o, a, " ")
    printf "%s %s %.0f\n", a[1], a[2], (t > 0 ? a[3] * hz / t : 0) }'
}

echo "nproc $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "server processors: ${SERVER_CPUS:-any}${NGINX_WORKERS:+ (nginx workers: $NGINX_WORKERS)}; client processors: ${CLIENT_CPUS:-any}"
if [ "$rounds" -gt 0 ]; then
  echo "wrk: $threads threads, $connections connections, ${duration}s per round, a new connection per request"
  for i in "${!binaries[@]}"; do echo "$(label "$i"): ${binaries[$i]}"; done
  all_n=(); all_s=(); all_np=(); all_sp=(); all_nc=(); all_sc=()
  for r in $(seq 1 "$rounds"); do
    n="0 0 0"; [ "$use_nginx" = 0 ] || n=$(rate "$nginx_port" "$nginx_pid")
    read -r n np nc <<<"${n:-0 0 0}"; all_n+=("$n"); all_np+=("$np"); all_nc+=("$nc")
    line=$(printf 'round %d (load %s): nginx %7.0f/s p99 %6.2f ms %6.0f/CPU-s' "$r" "$(cut -d' ' -f1 /proc/loadavg)" "$n" "$np" "$nc")
    for i in "${!binaries[@]}"; do
      s=$(rate "${server_ports[$i]}" "${server_pids[$i]}"); read -r s sp sc <<<"${s:-0 0 0}"
      all_s[$i]="${all_s[$i]:-} $s"; all_sp[$i]="${all_sp[$i]:-} $sp"; all_sc[$i]="${all_sc[$i]:-} $sc"
      line+=$(printf '   %s %7.0f/s p99 %6.2f ms %6.0f/CPU-s' "$(label "$i")" "$s" "$sp" "$sc")
    done
    echo "$line"
  done
  for i in "${!binaries[@]}"; do
    awk -v n="${all_n[*]}" -v s="${all_s[$i]}" -v np="${all_np[*]}" -v sp="${all_sp[$i]}" \
        -v nc="${all_nc[*]}" -v sc="${all_sc[$i]}" -v name="$(label "$i")" 'BEGIN {
      k = split(n, a, " "); split(s, b, " "); split(np, c, " "); split(sp, d, " "); split(nc, e, " "); split(sc, f, " ")
      for (i = 1; i <= k; i++) { sn += a[i]; ss += b[i]; en += e[i]; es += f[i]; if (c[i] > pn) pn = c[i]; if (d[i] > ps) ps = d[i] }
      printf "mean:    nginx %8.0f/s   %s %8.0f/s   ratio %.2f;   worst p99: nginx %.2f ms, %s %.2f ms\n",
        sn / k, name, ss / k, (sn > 0 ? ss / sn : 0), pn, name, ps
      printf "per CPU: nginx %8.0f connections/CPU-s   %s %8.0f connections/CPU-s   ratio %.2f\n",
        en / k, name, es / k, (en > 0 ? es / en : 0) }'
  done
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

if [ "${FIRST_ANSWER:-1}" != 0 ]; then
  echo "first answer, $clients clients at once:"
  if [ "$use_nginx" != 0 ]; then
    printf '  nginx:    '; "${client_pin[@]}" python3 bench/first_answer.py "$nginx_port" "$clients" || true
    sleep 2
  fi
  for i in "${!binaries[@]}"; do
    printf '  %s: ' "$(label "$i")"; "${client_pin[@]}" python3 bench/first_answer.py "${server_ports[$i]}" "$clients" || true
    sleep 2
    printf '  %s again, after they left: ' "$(label "$i")"
    "${client_pin[@]}" python3 bench/first_answer.py "${server_ports[$i]}" 1 || true
  done
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
