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

# The web processes the player started (WebKitWebProcess, WebKitNetworkProcess, ...), at any depth.
web_pids() {
  local child
  for child in $(pgrep -P "$1"); do
    case "$(cat "/proc/$child/comm" 2>/dev/null)" in WebKit*) echo "$child" ;; esac
    web_pids "$child"
  done
}

# Memory of one process in kB, three ways: its peak RSS (VmHWM), its private pages now (RssAnon +
# RssShmem: what is its own to cut, unlike shared library pages) and its PSS (shared pages split
# among the processes that map them). "0 0 0" once it has gone.
memory_kb() {
  local status=/proc/$1/status
  {
    awk '$1 == "VmHWM:" { hwm = $2 } $1 == "RssAnon:" || $1 == "RssShmem:" { own += $2 }
         END { printf "%d %d ", hwm, own }' "$status" 2>/dev/null || printf "0 0 "
    awk '$1 == "Pss:" { p = $2 } END { printf "%d\n", p }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0
  } | awk 'NF == 3 { print; next } { print "0 0 0" }'
}

# Follows the process for the next $seconds, sampling its memory and its web processes' four times
# a second (a large picture's decode buffers live only a moment). Sets cpu (% of one core over the
# window) and, in kB, the player's peak RSS, highest private and PSS (own_peak own_private
# own_pss) and the same summed over its web processes (web_peak web_private web_pss).
watch_process() {
  local pid=$1 before after start end sample_peak sample_private sample_pss
  own_peak=0 own_private=0 own_pss=0 web_peak=0 web_private=0 web_pss=0
  before=$(cpu_ticks "$pid")
  start=$(date +%s%N)
  end=$((start + seconds * 1000000000))
  while (($(date +%s%N) < end)); do
    pause 0.25
    read -r sample_peak sample_private sample_pss <<<"$(memory_kb "$pid")"
    ((sample_peak > own_peak)) && own_peak=$sample_peak
    ((sample_private > own_private)) && own_private=$sample_private
    ((sample_pss > own_pss)) && own_pss=$sample_pss
    read -r sample_peak sample_private sample_pss <<<"$(web_memory_kb "$pid")"
    ((sample_peak > web_peak)) && web_peak=$sample_peak
    ((sample_private > web_private)) && web_private=$sample_private
    ((sample_pss > web_pss)) && web_pss=$sample_pss
  done
  after=$(cpu_ticks "$pid")
  cpu=$(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v ns=$(($(date +%s%N) - start)) \
    'BEGIN { printf "%.2f", 100 * t / hz / (ns / 1e9) }')
}

# memory_kb summed over the web processes of the player.
web_memory_kb() {
  local web
  for web in $(web_pids "$1"); do memory_kb "$web"; done |
    awk '{ p += $1; o += $2; s += $3 } END { printf "%d %d %d\n", p, o, s }'
}

memory_header() {
  printf "%-28s %7s | %-20s | %-20s | %-20s\n" run "CPU %" "player MB" "web processes MB" "sum MB"
  printf "%-28s %7s | %6s %6s %6s | %6s %6s %6s | %6s %6s %6s\n" "" "" peak priv PSS peak priv PSS peak priv PSS
}

# One row of the table for the figures watch_process set last.
memory_row() {
  awk -v name="$1" -v cpu="$cpu" -v a="$own_peak" -v b="$own_private" -v c="$own_pss" \
    -v d="$web_peak" -v e="$web_private" -v f="$web_pss" 'BEGIN {
      m = 1024
      printf "%-28s %7s | %6.1f %6.1f %6.1f | %6.1f %6.1f %6.1f | %6.1f %6.1f %6.1f\n", name, cpu,
        a / m, b / m, c / m, d / m, e / m, f / m, (a + d) / m, (b + e) / m, (c + f) / m }'
}
