#!/usr/bin/env bash
# CPU time and peak memory of the player playing a 1920x1080 30 fps H.264 video on a virtual
# 1920x1080 screen, against a GStreamer pipeline alone playing the same file into a GTK window on
# the same kind of screen, each measured over --seconds (default 60) once its picture moves: the
# player once with the runtime's own decoder and once with the video in the native media-player
# view. The runtime video reports the pictures it dropped when its player ends.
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
# The playlist of the one video, with the decoder setting: "runtime" for the runtime's own decoder,
# "ane" for the native media-player view.
write_playlist() {
  cat >"$out/content/playlist.xml" <<XML
<playlist><hash>$(echo "bench $sum $1" | md5sum | cut -d' ' -f1)</hash><uidlist>bench</uidlist><config><transicoes>1</transicoes><videoplayerdecoder>$1</videoplayerdecoder><usarvideoinwebview>0</usarvideoinwebview></config>
<timeline><items><item><type>video</type><hash>$sum</hash><name>Video</name>
<resource>{"host":"files.atena","path":"/files/video.mp4"}</resource><cachename>video.mp4</cachename><folder>bench</folder>
<filesize>$size</filesize><md5>$sum</md5><length>$length</length><info>bench: Video</info></item></items></timeline></playlist>
XML
}

# The server and the player on the playlist with that decoder, measured: sets player_cpu and
# player_peak, and leaves the player's output in $out/player-NAME.log.
measure_player() {
  local name=$1
  write_playlist "$2"
  "$bin/kerrowan-content-server" --content "$out/content" --port 0 --auto-pair --keep "$out/received-$name" \
    </dev/null >"$out/server-$name.log" 2>&1 &
  pids+=($!)
  local port
  port=$(await "$out/server-$name.log" '^listening on ' | sed 's/.*://')
  KRW_AUDIO_SINK="fakesink sync=true" "$bin/kerrowan" --storage "$out/storage-$name" --server "127.0.0.1:$port" \
    --backend gtk >"$out/player-$name.log" 2>&1 &
  pids+=($!)
  await "$out/server-$name.log" 'play-log .*: bench: Video' 120 >/dev/null
  pause "$settle"
  player_cpu=$(window_cpu "${pids[-1]}")
  player_peak=$(memory_mb "${pids[-1]}" VmHWM)
}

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

measure_player runtime runtime
runtime_cpu=$player_cpu runtime_peak=$player_peak
# A lone video repeats; its stream reports its dropped pictures when the player ends.
stop_all_but_display
dropped=$(grep -m1 'runtime video: .*dropped' "$out/player-runtime.log" |
  sed 's/.*: \([0-9]*\) pictures dropped late, \([0-9]*\) not shown/\1 late, \2 not shown/' || true)
measure_player native ane

printf "%-28s %8s %10s\n" run "CPU %" "peak MB"
printf "%-28s %8s %10s\n" "GStreamer into gtksink" "$ref_cpu" "$ref_peak"
printf "%-28s %8s %10s\n" "the player, runtime video" "$runtime_cpu" "$runtime_peak"
printf "%-28s %8s %10s\n" "the player, native view" "$player_cpu" "$player_peak"
awk -v p="$runtime_cpu" -v r="$ref_cpu" 'BEGIN { printf "CPU ratio runtime video / reference: %.2f (goal at most 1.30)\n", p / r }'
awk -v p="$player_cpu" -v r="$ref_cpu" 'BEGIN { printf "CPU ratio native view / reference: %.2f (goal at most 1.20)\n", p / r }'
echo "pictures dropped by the runtime video: $dropped"
