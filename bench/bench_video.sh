#!/usr/bin/env bash
# CPU time and peak memory of the player playing a 1920x1080 30 fps H.264 video on a virtual
# 1920x1080 screen, against a GStreamer pipeline alone playing the same file into a GTK window on
# the same kind of screen, each measured over --seconds (default 60) once its picture moves.
# The player reports the pictures it dropped when it ends.
# Usage: bench/bench_video.sh BUILD_DIR [--seconds N]; its files stay in BUILD_DIR/bench-video.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_args bench_video.sh "$@"
settle=3
length=$((seconds + settle + 4))
out=$bin/bench-video
rm -rf "$out"
mkdir -p "$out/content"

video=$out/content/video.mp4
frames=$((length * 30))
gst-launch-1.0 -q videotestsrc num-buffers=$frames pattern=ball ! video/x-raw,width=1920,height=1080,framerate=30/1 \
  ! videoconvert ! openh264enc rate-control=bitrate bitrate=8000000 ! h264parse ! mp4mux faststart=true \
  ! filesink location="$video" >/dev/null 2>&1
size=$(stat -c %s "$video")
sum=$(md5sum "$video" | cut -d' ' -f1)
cat >"$out/content/playlist.xml" <<XML
<playlist><hash>$(echo "bench $sum" | md5sum | cut -d' ' -f1)</hash><uidlist>bench</uidlist><config><transicoes>1</transicoes><videoplayerdecoder>runtime</videoplayerdecoder><usarvideoinwebview>0</usarvideoinwebview></config>
<timeline><items><item><type>video</type><hash>$sum</hash><name>Video</name>
<resource>{"host":"files.atena","path":"/files/video.mp4"}</resource><cachename>video.mp4</cachename><folder>bench</folder>
<filesize>$size</filesize><md5>$sum</md5><length>$length</length><info>bench: Video</info></item></items></timeline></playlist>
XML

start_xvfb "$out"
echo "video: ${length} s of 1920x1080 30 fps H.264 on a virtual 1920x1080 screen, $seconds s measured (files in $out)"

# The reference: GStreamer alone, decoding into a GTK window.
gst-launch-1.0 filesrc location="$video" ! qtdemux ! h264parse ! avdec_h264 ! videoconvert ! gtksink \
  >"$out/reference.log" 2>&1 &
reference=$!
pids+=("$reference")
pause "$settle"
ref_cpu=$(window_cpu "$reference")
ref_peak=$(memory_mb "$reference" VmHWM)
stop_all_but_display

"$bin/kerrowan-content-server" --content "$out/content" --port 0 --auto-pair --keep "$out/received" \
  </dev/null >"$out/server.log" 2>&1 &
pids+=($!)
port=$(await "$out/server.log" '^listening on ' | sed 's/.*://')
KRW_AUDIO_SINK="fakesink sync=true" "$bin/kerrowan" --storage "$out/storage" --server "127.0.0.1:$port" \
  --backend gtk >"$out/player.log" 2>&1 &
player=$!
pids+=("$player")
await "$out/server.log" 'play-log .*: bench: Video' 120 >/dev/null
pause "$settle"
player_cpu=$(window_cpu "$player")
player_peak=$(memory_mb "$player" VmHWM)
# A lone video repeats; its stream reports its dropped pictures when the player ends.
kill -TERM "$player" 2>/dev/null || true
wait "$player" 2>/dev/null || true
dropped=$(grep -m1 'runtime video: .*dropped' "$out/player.log" |
  sed 's/.*: \([0-9]*\) pictures dropped late, \([0-9]*\) not shown/\1 late, \2 not shown/' || true)

printf "%-28s %8s %10s\n" run "CPU %" "peak MB"
printf "%-28s %8s %10s\n" "GStreamer into gtksink" "$ref_cpu" "$ref_peak"
printf "%-28s %8s %10s\n" "the player" "$player_cpu" "$player_peak"
awk -v p="$player_cpu" -v r="$ref_cpu" 'BEGIN { printf "CPU ratio player / reference: %.2f (goal at most 1.30)\n", p / r }'
echo "pictures dropped by the player: $dropped"
