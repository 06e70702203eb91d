#!/usr/bin/env bash
# What an idle server costs: each binary given runs as its own server on its defaults (the game
# server started, no table; PLAY_ROOM=Yes adds the play room's tables) in a temporary machine root, on
# loopback ports of its own, with no session at all. After SETTLE seconds the script watches all of
# them at once for DURATION seconds and reports, per server:
#   - its CPU use in percent of one core: utime+stime of the process (/proc/PID/stat, every thread,
#     those that ended too), and the same from the kernel's nanosecond run times of the live
#     threads (/proc/PID/task/*/schedstat), which the 10 ms ticks of the first are too coarse for;
#   - its wake-ups per second: the context switches of all its threads (/proc/PID/task/*/status,
#     voluntary and not), and the threads that woke at all, with their names and rates.
# Given more than one binary (main's build beside a new one), they idle side by side, so a busy
# machine weighs on all alike.
#
#   bench/idle_server.sh [CARDHALL_BINARY...]     (default build/release/cardhall)
#   SETTLE=10 DURATION=60 SERVER_CPUS=2,3 PLAY_ROOM=Yes bench/idle_server.sh old/cardhall build/rel/cardhall
#
# SERVER_CPUS pins the servers (a taskset -c list). Everything it starts lives in a temporary folder
# and is stopped at exit.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/servers.sh
source "$(dirname "$0")/servers.sh"
server_binaries "$@"
settle=${SETTLE:-10}
duration=${DURATION:-60}

label() { if [ ${#binaries[@]} -eq 1 ]; then echo cardhall; else echo "cardhall$1"; fi; }

# Each server: its own machine root and ports, everything else as a first start leaves it.
for i in "${!binaries[@]}"; do
  root="$work/root$i"
  server_root "$root" "$(free_port)"
  CARDHALL_ROOT="$root" CARDHALL_PLAY_ROOM="${PLAY_ROOM:-No}" "${server_pin[@]}" "${binaries[$i]}" --foreground \
    >"$work/server$i.out" 2>"$work/server$i.err" &
  pids+=($!)
done

# Ready when the server prints its running line.
for i in "${!binaries[@]}"; do
  for _ in $(seq 1 600); do
    grep -q ' running (process ' "$work/server$i.out" 2>/dev/null && break
    kill -0 "${pids[$i]}" 2>/dev/null || { echo "$(label "$i") ended:" >&2; cat "$work/server$i.err" >&2; exit 1; }
    sleep 0.1
  done
  grep -q ' running (process ' "$work/server$i.out" || { echo "$(label "$i") never ran" >&2; exit 1; }
done
sleep "$settle"

# One snapshot of a process: "ticks" then, per live thread, "tid name runtime_ns switches".
snapshot() {  # snapshot PID FILE
  awk '{ print $14 + $15 }' "/proc/$1/stat" > "$2"
  for t in /proc/"$1"/task/*; do
    local tid=${t##*/} name run switches
    name=$(tr ' ' '_' < "$t/comm" 2>/dev/null) || continue
    run=$(awk '{ print $1 }' "$t/schedstat" 2>/dev/null) || continue
    switches=$(awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s }' "$t/status" 2>/dev/null) || continue
    echo "$tid $name $run $switches"
  done >> "$2"
}
for i in "${!binaries[@]}"; do snapshot "${pids[$i]}" "$work/before$i"; done
sleep "$duration"
for i in "${!binaries[@]}"; do snapshot "${pids[$i]}" "$work/after$i"; done

hz=$(getconf CLK_TCK)
echo "idle servers: ${#binaries[@]}, watched ${duration} s after ${settle} s, nproc $(nproc), play room ${PLAY_ROOM:-No}"
for i in "${!binaries[@]}"; do
  echo "$(label "$i"): ${binaries[$i]}"
  # Threads present at both snapshots count; the process ticks count every thread.
  awk -v hz="$hz" -v secs="$duration" '
    FNR == 1 { if (FILENAME == ARGV[1]) t0 = $1; else t1 = $1; next }
    FILENAME == ARGV[1] { run[$1] = $3; sw[$1] = $4; next }
    ($1 in run) {
      dr = $3 - run[$1]; ds = $4 - sw[$1]; ns += dr; switches += ds
      if (ds > 0) { woke++; line[woke] = sprintf("    %-16s %8.2f/s", $2, ds / secs) }
    }
    END {
      printf "  CPU: %.3f%% of a core (ticks), %.4f%% (thread run times)\n", (t1 - t0) / hz / secs * 100, ns / 1e9 / secs * 100
      printf "  wake-ups: %.2f/s (context switches of all threads); threads that woke: %d\n", switches / secs, woke
      for (k = 1; k <= woke; k++) print line[k]
    }' "$work/before$i" "$work/after$i"
done
