#!/usr/bin/env bash
# CPU time and memory (peak RSS, private and PSS, of the player and of its web processes) of the
# player on a virtual 1920x1080 screen: one picture standing still, two pictures cross-fading
# every 5 s, then six photos cross-fading every 5 s, large (five 6000x4000 JPEGs and a 4000x4000
# PNG) and at the screen's size. Each window opens a few seconds after the first picture was
# reported shown (so its fade is over) and lasts --seconds (default 60); the peak RSS includes the
# start (downloads, the web view's warm-up, the first picture), the private memory and PSS are the
# highest seen in the window. The still picture and the large photos run again on a device whose
# Android is too old for the web view, so that the start-up never warms the web view up: what the
# web view adds to the figures is the difference.
# Usage: bench/bench_screen.sh BUILD_DIR [--seconds N]; its files stay in BUILD_DIR/bench-screen.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_args bench_screen.sh "$@"
settle=3
out=$bin/bench-screen
rm -rf "$out"
mkdir -p "$out"

# One scenario: its content form and the player's further options, then a table row.
measure() {
  local name=$1 form=$2 dir=$out/$1
  shift 2
  mkdir -p "$dir"
  "$bin/kerrowan-demo-tool" content "$dir/content" "$form"
  "$bin/kerrowan-content-server" --content "$dir/content" --port 0 --auto-pair --keep "$dir/received" \
    </dev/null >"$dir/server.log" 2>&1 &
  pids+=($!)
  local port
  port=$(await "$dir/server.log" '^listening on ' | sed 's/.*://')
  "$bin/kerrowan" --storage "$dir/storage" --server "127.0.0.1:$port" "$@" --backend gtk >"$dir/player.log" 2>&1 &
  local player=$!
  pids+=("$player")
  await "$dir/server.log" 'play-log .*: demo: Picture 1' 60 >/dev/null
  pause "$settle"
  watch_process "$player"
  memory_row "$name"
  stop_all_but_display
}

start_xvfb "$out"
echo "screen: the player on a virtual 1920x1080 screen, $seconds s a scenario (files in $out)"
memory_header
measure still --still
measure cross-fades --cross-fades
measure large-photos --large-photos
measure screen-photos --screen-photos
echo '{"device": {"osVersion": "4.3", "sdkLevel": 18}}' >"$out/no-web-view.json"
measure still-nowv --still --device-profile "$out/no-web-view.json"
measure large-nowv --large-photos --device-profile "$out/no-web-view.json"
