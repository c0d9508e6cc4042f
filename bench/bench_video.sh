#!/usr/bin/env bash
# CPU time and peak memory of the player playing a 1920x1080 30 fps H.264 video on a virtual
# 1920x1080 screen, against a GStreamer pipeline alone playing the same file into a GTK window on
# the same kind of screen, each measured over --seconds (default 60) once its picture moves: the
# player once with the runtime's own decoder and once with the video in the native media-player
# view. The runtime video reports the pictures it dropped when its player ends.
# Usage: bench/bench_video.sh BUILD_DIR [--seconds N]; its files stay in BUILD_DIR/bench-video.
set -euo pipefail
source "$(dirname "$0")/../tools/demo/common.sh"
bin=$(cd "${1:?usage: bench_video.sh BUILD_DIR [--seconds N]}" && pwd)
shift
seconds=60
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    *) echo "usage: bench_video.sh BUILD_DIR [--seconds N]" >&2; exit 2 ;;
  esac
done
case "$seconds" in '' | *[!0-9]* | 0) echo "--seconds needs a whole number above 0" >&2; exit 2 ;; esac
settle=3
length=$((seconds + settle + 4))
out=$bin/bench-video
rm -rf "$out"
mkdir -p "$out/content"

pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap stop_all EXIT
trap 'exit 130' INT TERM

cpu_ticks() {
  local fields
  fields=$(sed 's/.*) //' "/proc/$1/stat")
  read -r -a f <<<"$fields"
  echo $((f[11] + f[12]))
}
peak_mb() { awk '$1 == "VmHWM:" { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
# CPU of the process over the window, in % of one core.
window_cpu() {
  local before after
  before=$(cpu_ticks "$1")
  sleep "$seconds"
  after=$(cpu_ticks "$1")
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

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
  player=$!
  pids+=("$player")
  await "$out/server-$name.log" 'play-log .*: bench: Video' 120 >/dev/null
  sleep "$settle"
  player_cpu=$(window_cpu "$player")
  player_peak=$(peak_mb "$player")
}

start_xvfb "$out"
echo "video: ${length} s of 1920x1080 30 fps H.264 on a virtual 1920x1080 screen, $seconds s measured (files in $out)"

# The reference: GStreamer alone, decoding into a GTK window.
gst-launch-1.0 filesrc location="$video" ! qtdemux ! h264parse ! avdec_h264 ! videoconvert ! gtksink \
  >"$out/reference.log" 2>&1 &
reference=$!
pids+=("$reference")
sleep "$settle"
ref_cpu=$(window_cpu "$reference")
ref_peak=$(peak_mb "$reference")
kill -TERM "$reference" 2>/dev/null || true
wait "$reference" 2>/dev/null || true
pids=("${pids[0]}")

measure_player runtime runtime
runtime_cpu=$player_cpu runtime_peak=$player_peak
# A lone video repeats; its stream reports its dropped pictures when the player ends.
for ((i = ${#pids[@]} - 1; i >= 1; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
for pid in "${pids[@]:1}"; do wait "$pid" 2>/dev/null || true; done
pids=("${pids[0]}")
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
