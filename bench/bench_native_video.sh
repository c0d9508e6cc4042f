#!/usr/bin/env bash
# CPU time and memory of a 1920x1080 30 fps H.264 file on a virtual 1920x1080 screen, over the
# same window (--seconds, default 60): first a GStreamer-only reference (gst-launch-1.0 decoding
# into a gtksink window), then the player showing the file as a native video. The file is made
# here with gst-launch-1.0, a little longer than the window.
# Usage: bench/bench_native_video.sh BUILD_DIR [--seconds N]; its files stay in BUILD_DIR/bench-native-video.
set -euo pipefail
source "$(dirname "$0")/common.sh"
read_arguments "$@"
settle=3
length=$((seconds + settle + 10))
out=$bin/bench-native-video
rm -rf "$out"
mkdir -p "$out/content"
export KRW_AUDIO_SINK="fakesink sync=true"

# The CPU share of the process over the window, then its steady and peak memory: one table row.
row() {
  local name=$1 pid=$2 ticks before after
  ticks=$(getconf CLK_TCK)
  before=$(cpu_ticks "$pid")
  pause "$seconds"
  after=$(cpu_ticks "$pid")
  cpu=$(awk -v t=$((after - before)) -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
  printf "%-12s %8s %12s %12s\n" "$name" "$cpu" "$(memory_mb "$pid" VmRSS)" "$(memory_mb "$pid" VmHWM)"
}

video=$out/content/clip.mp4
echo "making a ${length} s 1920x1080 30 fps H.264 file..."
gst-launch-1.0 -q videotestsrc num-buffers=$((length * 30)) pattern=smpte horizontal-speed=4 \
  ! video/x-raw,width=1920,height=1080,framerate=30/1 ! videoconvert \
  ! openh264enc rate-control=bitrate bitrate=8000000 ! h264parse ! mp4mux faststart=true \
  ! filesink location="$video" >"$out/encode.log" 2>&1
[ -s "$video" ] || { echo "the file could not be made (see $out/encode.log)" >&2; exit 1; }

cat >"$out/content/playlist.xml" <<EOF
<playlist><hash>$(echo bench | md5sum | cut -c1-32)</hash><uidlist>bench</uidlist><config/>
<timeline><items><item><type>video</type><hash>clip</hash><name>clip</name>
<resource>{"host":"files.atena","path":"/files/clip.mp4"}</resource><cachename>clip.mp4</cachename>
<folder>bench</folder><filesize>$(stat -c %s "$video")</filesize><md5>$(md5sum "$video" | cut -c1-32)</md5>
<length>$length</length><info>bench: the clip</info></item></items></timeline></playlist>
EOF

start_xvfb "$out"
echo "native video: a 1920x1080 30 fps H.264 file on a virtual 1920x1080 screen, $seconds s each (files in $out)"
printf "%-12s %8s %12s %12s\n" run "CPU %" "steady MB" "peak MB"

gst-launch-1.0 filesrc location="$video" ! qtdemux ! h264parse ! avdec_h264 ! videoconvert ! gtksink \
  >"$out/reference.log" 2>&1 &
reference=$!
pids+=("$reference")
pause "$settle"
row reference "$reference"
kill -TERM "$reference" 2>/dev/null || true
wait "$reference" 2>/dev/null || true
pids=("${pids[0]}")

"$bin/kerrowan-content-server" --content "$out/content" --port 0 --auto-pair --keep "$out/received" \
  </dev/null >"$out/server.log" 2>&1 &
pids+=($!)
port=$(await "$out/server.log" '^listening on ' | sed 's/.*://')
"$bin/kerrowan" --storage "$out/storage" --server "127.0.0.1:$port" --backend gtk >"$out/player.log" 2>&1 &
player=$!
pids+=("$player")
await "$out/server.log" 'play-log .*: bench: the clip' 120 >/dev/null
pause "$settle"
row player "$player"
