#!/usr/bin/env bash
# CPU time and memory of the player playing a 1920x1080 30 fps H.264 video on a virtual 1920x1080
# screen, against mpv (when installed: --vo=x11 --hwdec=no) and a GStreamer pipeline alone playing
# the same file into a GTK window on the same screen, each measured over --seconds (default 60)
# once its picture moves: the player once with the runtime's own decoder and once with the video
# in the native media-player view. The runtime video reports the pictures it dropped when its
# player ends.
# Usage: bench/bench_video.sh BUILD_DIR [--seconds N]; its files stay in BUILD_DIR/bench-video.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_args bench_video.sh "$@"
settle=3
length=$((seconds + settle + 10))  # the references must not end inside their window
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

# The server and the player on the playlist with that decoder, measured: prints its row, and leaves
# the player's output in $out/player-NAME.log.
measure_player() {
  local name=$1
  write_playlist "$3"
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
  watch_process "${pids[-1]}"
  memory_row "$2"
}

# A reference program playing the file, logging to $out/NAME.log: prints its row under the label
# and sets ref_cpu and ref_peak (kB).
measure_reference() {
  local name=$1 label=$2
  shift 2
  "$@" >"$out/$name.log" 2>&1 &
  pids+=($!)
  pause "$settle"
  watch_process "${pids[-1]}"
  memory_row "$label"
  ref_cpu=$cpu ref_peak=$own_peak
  stop_all_but_display
}

start_xvfb "$out"
echo "video: ${length} s of 1920x1080 30 fps H.264 on a virtual 1920x1080 screen, $seconds s measured (files in $out)"
memory_header
mpv_cpu="" mpv_peak=""
if command -v mpv >/dev/null; then
  measure_reference mpv "mpv --vo=x11 --hwdec=no" mpv --no-config --really-quiet --vo=x11 --hwdec=no --ao=null \
    --geometry=1920x1080+0+0 "$video"
  mpv_cpu=$ref_cpu mpv_peak=$ref_peak
else
  echo "mpv is not installed: its row and ratios are left out"
fi
# GStreamer alone, decoding into a GTK window.
measure_reference gstreamer "GStreamer into gtksink" gst-launch-1.0 filesrc location="$video" ! qtdemux ! h264parse ! avdec_h264 \
  ! videoconvert ! gtksink
gst_cpu=$ref_cpu

measure_player runtime "the player, runtime video" runtime
runtime_cpu=$cpu runtime_private=$own_private
# A lone video repeats; its stream reports its dropped pictures when the player ends.
stop_all_but_display
dropped=$(grep -m1 'runtime video: .*dropped' "$out/player-runtime.log" |
  sed 's/.*: \([0-9]*\) pictures dropped late, \([0-9]*\) not shown/\1 late, \2 not shown/' || true)
measure_player native "the player, native view" ane
native_cpu=$cpu native_private=$own_private

ratio() { awk -v a="$2" -v b="$3" -v what="$1" -v goal="$4" 'BEGIN { printf "%s: %.2f%s\n", what, a / b, goal }'; }
ratio "CPU runtime video / GStreamer" "$runtime_cpu" "$gst_cpu" " (goal at most 1.30)"
ratio "CPU native view / GStreamer" "$native_cpu" "$gst_cpu" " (goal at most 1.20)"
if [ -n "$mpv_cpu" ]; then
  ratio "CPU runtime video / mpv" "$runtime_cpu" "$mpv_cpu" " (goal at most 1.00)"
  ratio "CPU native view / mpv" "$native_cpu" "$mpv_cpu" ""
  ratio "private memory runtime video / mpv peak RSS" "$runtime_private" "$mpv_peak" " (goal at most 1.00)"
  ratio "private memory native view / mpv peak RSS" "$native_private" "$mpv_peak" " (goal at most 1.00)"
fi
echo "pictures dropped by the runtime video: $dropped"
