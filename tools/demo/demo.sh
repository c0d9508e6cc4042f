#!/usr/bin/env bash
# The demo: a content folder drawn now, the content server pairing every player at once, and the
# player under its launcher against it. Run by "./dev demo [--seconds N]" after the build.
# Everything it makes is below demo/: content/, received/ (what the player sent), screens/ (the
# screen every few seconds when there is no display), storage/, server.log and player.log.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bin=$1
shift
seconds=${KRW_DEMO_SECONDS:-0}
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    *) echo "usage: ./dev demo [--seconds N]" >&2; exit 2 ;;
  esac
done
case "$seconds" in '' | *[!0-9]*) echo "--seconds needs a whole number" >&2; exit 2 ;; esac

out=demo
rm -rf "$out/screens" "$out/storage"
mkdir -p "$out/screens" "$out/content"
# The content is drawn afresh; what a server started by hand on it keeps there (its received/) stays.
find "$out/content" -mindepth 1 -maxdepth 1 ! -name received -exec rm -rf {} +
# An 8 s 720p video with sound, encoded here (no media file is kept in the repository).
if ! gst-launch-1.0 -q videotestsrc num-buffers=240 pattern=ball ! \
    video/x-raw,width=1280,height=720,framerate=30/1 !  \
    videoconvert ! openh264enc ! h264parse ! mp4mux name=mux ! filesink location="$out/content/video.mp4" \
    audiotestsrc num-buffers=345 samplesperbuffer=1024 volume=0.2 ! audioconvert ! avenc_aac ! mux. \
    >"$out/video-encoder.log" 2>&1; then
  echo "demo: no video (the encoder failed, see $out/video-encoder.log)"
  rm -f "$out/content/video.mp4"
fi
"$bin/kerrowan-demo-tool" content "$out/content"

pids=()
stop() {
  trap - INT TERM EXIT
  echo "demo: stopping"
  # Newest first: the capture, the player (its launcher stops it), the server, the display.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  echo "demo: stopped; what the player sent is in $out/received, the logs in $out/*.log"
}
trap stop EXIT
trap 'exit 130' INT TERM

"$bin/kerrowan-content-server" --content "$out/content" --port 0 --auto-pair --keep "$out/received" \
  </dev/null >"$out/server.log" 2>&1 &
server=$!
pids+=("$server")
port=$(await "$out/server.log" '^listening on ' | sed 's/.*://')
# What the server prints (pairing codes, each play-log message, screenshots) on this terminal.
tail -n +1 -f --pid="$server" "$out/server.log" &
pids+=($!)

if [ -z "${DISPLAY:-}" ]; then
  # No screen here: a virtual one, and a picture of it every 5 s.
  start_xvfb "$out"
  echo "demo: no display, so a virtual one ($DISPLAY); screenshots go to $out/screens/"
  "$bin/kerrowan-demo-tool" capture "$out/screens" 5 &
  pids+=($!)
fi

echo "demo: player against 127.0.0.1:$port (its log: $out/player.log); Ctrl-C stops everything"
"$bin/kerrowan-launcher" -- --storage "$(pwd)/$out/storage" --server "127.0.0.1:$port" --backend gtk \
  >"$out/player.log" 2>&1 &
launcher=$!
pids+=("$launcher")

# Once the screen has asked for its code, how to send it a remote command.
(
  device=$(await "$out/server.log" 'pairing code .* (device ' 120 | sed 's/.*(device \(.*\)).*/\1/') || exit 0
  admin="http://127.0.0.1:$port/admin/command?device=$device&command"
  echo "demo: take a screenshot of the screen: curl '$admin=screenshot'"
  echo "demo:   it arrives in $out/received/$device/; other commands: updatexml, restartapp, clearcache, ..."
) &
pids+=($!)

# The demo lasts as long as the launcher, which keeps the player going until it is stopped.
if [ "$seconds" -gt 0 ]; then
  sleep "$seconds"
else
  wait "$launcher" || true
fi
