# Sourced by the benchmarks that run the player on a virtual screen: their arguments, the processes
# they start (stopped on exit), an interruptible pause, and a process's CPU ticks and memory.
source "$(dirname "${BASH_SOURCE[0]}")/../tools/demo/common.sh"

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

# A VmRSS or VmHWM line of the process, in MB.
memory_mb() {
  awk -v key="$2:" '$1 == key { printf "%.1f", $2 / 1024 }' "/proc/$1/status"
}

# The arguments BUILD_DIR [--seconds N]: sets bin (the build folder) and seconds (default 60).
read_arguments() {
  local usage="usage: $(basename "$0") BUILD_DIR [--seconds N]"
  bin=$(cd "${1:?$usage}" && pwd)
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
