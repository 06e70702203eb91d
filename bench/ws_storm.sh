#!/usr/bin/env bash
# A connect storm on the player WebSocket listener: CLIENTS clients that connect at once and send
# their upgrade request as soon as each connection is up (bench/first_answer.py --websocket), with
# the game server running, so that every answer is a 101. Prints, per server binary and round, how
# many were answered and how long the last one waited; with SILENT, that many connections that never
# send a byte are opened first and held meanwhile (the slow clients of a storm). With TLS=1 the storm
# goes to the TLS listener (WSSPort, a self-signed certificate made here) and every client shakes
# hands first; the silent ones send no TLS byte either.
# Given more than one binary (an old build beside a new one), each runs as its own server and the
# rounds take them in turn, so that a shared machine's load falls on all alike.
#
#   bench/ws_storm.sh [CARDHALL_BINARY...]     (default build/release/cardhall)
#   CLIENTS=10000 SILENT=1000 ROUNDS=2 TIMEOUT=60 TLS=1 bench/ws_storm.sh old/cardhall build/rel/cardhall
#   SERVER_CPUS=6 CLIENT_CPUS=7 bench/ws_storm.sh ...
#
# SERVER_CPUS pins the servers, CLIENT_CPUS the clients (taskset -c lists); unset, nothing is
# pinned. Everything it starts lives in a temporary folder and is stopped at exit.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/servers.sh
source "$(dirname "$0")/servers.sh"
server_binaries "$@"
clients=${CLIENTS:-10000}
silent=${SILENT:-0}
rounds=${ROUNDS:-2}
timeout=${TIMEOUT:-60}
tls=${TLS:-0}
tls_args=()
listener=WSPort
if [ "$tls" = 1 ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj /CN=localhost >/dev/null 2>&1
  tls_args=(--tls)
  listener=WSSPort
fi
ulimit -n "$(ulimit -Hn)" 2>/dev/null || ulimit -n 65536 2>/dev/null || true

registry() { echo "$1/etc/cardhall/registry/HKLM/Software/Quellby/Drovix 7.reg"; }
# The port a server's registry gives the player WebSocket listener the storm goes to.
ws_port() { sed -n "s/^$listener=//p" "$(registry "$1")"; }

ws_ports=()
for i in "${!binaries[@]}"; do
  root="$work/root$i"
  port=$(free_port)
  server_root "$root" "$port"
  [ "$tls" != 1 ] || printf 'SSL=Yes\nSSLKey=%s\nSSLCert=%s\n' "$work/key.pem" "$work/cert.pem" >>"$(registry "$root")"
  server_settings "$root" "$port" "${binaries[$i]}" AutoStart=Yes "SiteName=Bench room"
  CARDHALL_ROOT="$root" "${server_pin[@]}" "${binaries[$i]}" --foreground >"$work/server$i.out" 2>&1 &
  pids+=($!)
  # The player site answers 503 until the game server runs.
  for _ in $(seq 1 300); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/" || true)" = 200 ] && break
    sleep 0.1
  done
  ws_ports+=("$(ws_port "$root")")
done

echo "nproc $(nproc); listener $listener; server CPUs ${SERVER_CPUS:-all}, client CPUs ${CLIENT_CPUS:-all}; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq 1 "$rounds"); do
  for i in "${!binaries[@]}"; do
    printf 'round %d  %s:\n  ' "$r" "${binaries[$i]}"
    "${client_pin[@]}" /usr/bin/python3 bench/first_answer.py "${ws_ports[$i]}" "$clients" --websocket \
      --silent "$silent" --timeout "$timeout" "${tls_args[@]}" || true
    # The storm's sessions leave before the next round.
    sleep 2
  done
done
