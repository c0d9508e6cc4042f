# Sourced by the demo and the benchmarks (bench/common.sh): waiting for a log line, and a virtual screen.

# Waits up to 10 s (or the third argument's seconds) for a file to hold a line matching a
# pattern; prints that line.
await() {
  for _ in $(seq $((${3:-10} * 10))); do
    grep -m1 -e "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "gave up waiting for \"$2\" in $1" >&2
  return 1
}

# Starts Xvfb at 1920x1080 and points DISPLAY at it; its pid goes into the caller's pids array.
# Its display number and log go into the given folder.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
  pids+=($!)
  DISPLAY=":$(await "$1/display" '^[0-9]')"
  export DISPLAY
}
