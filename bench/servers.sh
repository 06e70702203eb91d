# shellcheck shell=bash
# Sourced by the bench scripts that start servers. Gives WORK (a temporary folder for everything they
# start) and the PIDS array, whose processes are stopped and the folder removed at exit; free_port
# (a free loopback port); server_root ROOT PORT, which makes ROOT a machine root whose server
# listens on loopback only, on HTTP port PORT and free ports for the rest; server_settings ROOT PORT
# BINARY NAME=VALUE..., which starts BINARY once on such a root to make its data folder, stops it,
# and sets the System.db settings named (AutoStart=Yes and a SiteName start the game server with the
# service); server_binaries ARG..., which fills the BINARIES array with the server binaries named
# (build/release/cardhall when none is), each checked and made absolute; and SERVER_PIN and
# CLIENT_PIN, the command prefixes that pin the servers to SERVER_CPUS and the load clients to
# CLIENT_CPUS (taskset -c lists; empty when unset).
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
server_pin=()
[ -z "${SERVER_CPUS:-}" ] || server_pin=(taskset -c "$SERVER_CPUS")
client_pin=()
[ -z "${CLIENT_CPUS:-}" ] || client_pin=(taskset -c "$CLIENT_CPUS")

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

server_binaries() {
  binaries=()
  for b in "${@:-build/release/cardhall}"; do
    [ -x "$b" ] || { echo "no server binary at $b (build the release first)" >&2; exit 2; }
    binaries+=("$(realpath "$b")")
  done
}

server_root() {
  local key="$1/etc/cardhall/registry/HKLM/Software/Quellby"
  mkdir -p "$key"
  printf 'HTTPPort=%s\nWSPort=%s\nHTTPSPort=%s\nWSSPort=%s\nLocalIP=127.0.0.1\n' \
    "$2" "$(free_port)" "$(free_port)" "$(free_port)" > "$key/Drovix 7.reg"
}

server_settings() {
  local root="$1" port="$2" binary="$3" first
  shift 3
  CARDHALL_ROOT="$root" "$binary" --foreground ManualStart >"$work/first.out" 2>&1 &
  first=$!
  for _ in $(seq 1 300); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/" || true)" = 503 ] && break
    sleep 0.1
  done
  kill "$first"; wait "$first" || true
  /usr/bin/python3 - "$root/var/lib/Quellby/Drovix 7/System.db" "$@" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for setting in sys.argv[2:]:
    name, value = setting.split("=", 1)
    db.execute("INSERT OR REPLACE INTO Settings (Property, Value) VALUES (?, ?)", (name, value))
db.commit()
PY
}
