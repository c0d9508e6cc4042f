# Sourced by the screen and video benchmarks: their arguments, the processes they start and
# stop, and the CPU time and memory of a process.
source "$(dirname "${BASH_SOURCE[0]}")/../tools/demo/common.sh"

# BUILD_DIR [--seconds N] of the script named first: sets bin and seconds (default 60).
bench_args() {
  local usage="usage: $1 BUILD_DIR [--seconds N]"
  shift
  [ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
  bin=$(cd "$1" && pwd)
  shift
  seconds=60
  while [ $# -gt 0 ]; do
    case "$1" in
      --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
      *) echo "$usage" >&2; exit 2 ;;
    esac
  done
  case "$seconds" in '' | *[!0-9]* | 0) echo "--seconds needs a whole number above 0" >&2; exit 2 ;; esac
}

# Every process the bench starts goes into pids, the virtual screen first; all end with the bench.
pids=()
nap=""
stop_all() {
  [ -n "$nap" ] && kill "$nap" 2>/dev/null
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Stops everything but the screen, which the next run measured on it keeps.
stop_all_but_display() {
  local display=${pids[0]}
  for ((i = ${#pids[@]} - 1; i >= 1; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]:1}"; do wait "$pid" 2>/dev/null || true; done
  pids=("$display")
}

# Sleeps in the background, so that a signal stops the bench at once rather than after the sleep.
pause() {
  sleep "$1" &
  nap=$!
  wait "$nap"
  nap=""
}

# Clock ticks the process has spent, user and system.
cpu_ticks() {
  local fields
  fields=$(sed 's/.*) //' "/proc/$1/stat")  # the name in brackets may hold spaces
  read -r -a f <<<"$fields"
  echo $((f[11] + f[12]))                   # utime and stime, fields 14 and 15
}

# The CPU the process spends over the next $seconds, in % of one core.
window_cpu() {
  local before after
  before=$(cpu_ticks "$1")
  pause "$seconds"
  after=$(cpu_ticks "$1")
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

# A VmRSS or VmHWM line of the process, in MB.
memory_mb() {
  awk -v key="$2:" '$1 == key { printf "%.1f", $2 / 1024 }' "/proc/$1/status"
}
