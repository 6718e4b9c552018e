#!/usr/bin/env bash
# The Wine half of bench/live/run's frame figures for one device screen, under the rig so that
# every process ends by its PID: frames.sh WxHx16 before|after KEYS SECONDS. "after": MorvelDT /live
# with MorvelKy, which sends frames; "before": the same MorvelKy without its capability export
# (bin/without_frames), so that live view refreshes with captures. On the cable RIG_CABLE names,
# if any, with Notepad on the device:
#   idle      the link's bytes each second, both ways, while live view shows a screen at rest
#   typing    KEYS keys typed through MorvelDT into Notepad, 100 ms apart (bench/live/typing.py):
#             refreshes a second meanwhile, and each key's change in MorvelDT's picture after it
#             showed on the device's screen
#   changing  refreshes a second while a probe changes the screen every 30 ms
#   whole     a new session's first picture of a page of text (SessionClient): a frame (after)
#             or a capture (before), its bytes, its time and that time against the bytes' wire time
# It prints "frames GEOMETRY MODE …" lines and a "figure" line with the medians, for a table.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init "bench_frames_$1_$2"
source "$RIG_ROOT/bench/lib.sh"
geometry=$1 mode=$2 keys=$3 seconds=$4
IFS=x read -r width height _ <<<"$geometry"
chunks=$((width * height * 2 / PROTOCOL_BYTES_CaptureChunk))
KEY_GAP_MS=100
# What the desktop writes for one refresh: a frame's command and acknowledgement, or a capture's
# command and an acknowledgement for its header and each chunk.
if [ "$mode" = after ]; then refresh_up=$((PROTOCOL_BYTES_EventRecord + PROTOCOL_BYTES_FrameAck))
else refresh_up=$((PROTOCOL_BYTES_EventRecord + PROTOCOL_BYTES_ChunkAck * (chunks + 1))); fi

modules=()
[ "$mode" = after ] || modules=(--modules "$(rig_winpath "$RIG_BIN/without_frames")")
device_rig_sides "$geometry" "${modules[@]}"
rig_cable_wait "$geometry"
port=${MORVEL_LINK##*:}
device_rig_notepad
screen_live_mouse_mode "${width}x$height"
KEYS_DESKTOP_PREFIX=$DESKTOP_PREFIX KEYS_DESKTOP_DISPLAY=$DESKTOP_DISPLAY KEYS_MAIN_WINDOW=$main_window \
  keys_focus_main_window

# link_bytes — "UP DOWN": what the device host has received and sent so far on its connections.
link_bytes() {
  ss -tinH state established "( sport = :$port )" |
    awk '{ for (i = 1; i <= NF; i++) { if ($i ~ /^bytes_received:/) { split($i, a, ":"); up += a[2] }
                                       if ($i ~ /^bytes_acked:/) { split($i, a, ":"); down += a[2] } } }
         END { print up + 0, down + 0 }'
}
# link_bytes_meanwhile — "UP DOWN SECONDS": the link's bytes over $seconds, after 2 s to settle.
link_bytes_meanwhile() {
  local up0 down0 up1 down1 started
  sleep 2
  read -r up0 down0 < <(link_bytes)
  started=$EPOCHREALTIME
  sleep "$seconds"
  read -r up1 down1 < <(link_bytes)
  echo $((up1 - up0)) $((down1 - down0)) "$(awk -v s="$started" -v f="$EPOCHREALTIME" 'BEGIN { print f - s }')"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b ? a / b : 0 }'; }

# Idle: the screen at rest (Notepad's caret blinks), live view on.
read -r up down elapsed < <(link_bytes_meanwhile)
idle=$(awk -v b=$((up + down)) -v e="$elapsed" 'BEGIN { printf "%.0f", b / e }')
echo "frames $geometry $mode: idle $idle bytes/s on the link ($up up, $down down in $elapsed s)"

# Typing into Notepad's first line; MorvelDT's picture shows the device 1:1.
IFS=, read -r x y _ _ <<<"$EDITOR_CLIENT"
screen_client area
set -- $area
DISPLAY=$DESKTOP_DISPLAY python3 "$RIG_ROOT/bench/live/typing.py" "$DEVICE_DISPLAY" "$DESKTOP_DISPLAY" \
  $((x + 1)) $((y + 1)) $(($1 + x + 1)) $(($2 + y + 1)) $((width - 40)) 16 "$keys" "$KEY_GAP_MS" "$port" \
  >"$RIG_WORK/typing.txt"
read -r _ up down typed < <(grep '^link ' "$RIG_WORK/typing.txt")
# Keys held behind a capture in transfer may not all have gone yet: no refresh counted below zero.
typing_fps=$(awk -v u="$up" -v k="$keys" -v r="$refresh_up" -v e="$typed" -v key="$((2 * PROTOCOL_BYTES_EventRecord))" 'BEGIN { f = (u - key * k) / r / e; printf "%.1f", (f > 0 ? f : 0) }')
awk '$1 == "key" && $2 != "-" && $3 != "-" { print $3 - $2 }' "$RIG_WORK/typing.txt" >"$RIG_WORK/char.txt"
char_ms=$(bench_median <"$RIG_WORK/char.txt")
shown=$(wc -l <"$RIG_WORK/char.txt")
echo "frames $geometry $mode: typing $keys keys ${KEY_GAP_MS} ms apart: $typing_fps refreshes/s; a key's change in the" \
  "picture $char_ms ms (median of $shown shown) after it showed on the device's screen"

# A screen that never rests: a probe in front of Notepad changes its colour every 30 ms.
rig_start ANIMATED "$DEVICE_PREFIX" "$DEVICE_DISPLAY" animated "$RIG_BIN/Probe.exe" --title Animated --change-every 30
rig_wait_line "$RIG_WORK/animated.out" '^READY '
read -r up _ elapsed < <(link_bytes_meanwhile)
changing_fps=$(awk -v u="$up" -v r="$refresh_up" -v e="$elapsed" 'BEGIN { printf "%.1f", u / r / e }')
echo "frames $geometry $mode: a screen changing every 30 ms: $changing_fps refreshes/s"
rig_inspect "$DEVICE_PREFIX" "$DEVICE_DISPLAY" close Animated >/dev/null
rig_wait_exit code "$ANIMATED"

# A whole new picture: a page of text in Notepad, then a new session's first picture of it.
rig_inspect "$DESKTOP_PREFIX" "$DESKTOP_DISPLAY" close MorvelDT >/dev/null
rig_wait_exit code "$program"
device_rig_client
for ((i = 0; i < height / 8; i++)); do
  device_send text "第${i}行：日本語の文章と English text, 数字 $((i * 7919 % 10007)) を混ぜた一行です。"
  device_send key down 0x0D 28
  device_send key up 0x0D 28
  sleep 0.3  # Notepad holds the clipboard while it pastes
done
device_send end
rig_wait_exit code "$CLIENT"
device_rig_client client2
if [ "$mode" = after ]; then
  device_send frames 1
  read -r whole_ms whole_bytes < <(sed -nE 's/^FRAMES .* median_ms=([0-9.]+) .* bytes=([0-9]+)$/\1 \2/p' "$DEVICE_CLIENT_OUT")
else
  started=$EPOCHREALTIME
  device_send capture "$(rig_winpath "$RIG_WORK/whole.bmp")"
  whole_ms=$(faults_ms_since "$started")
  whole_bytes=$((PROTOCOL_BYTES_CaptureHeader + chunks * PROTOCOL_BYTES_CaptureChunk))
fi
# The bytes' wire time: at the cable's rate, after the request's and the answer's delay.
wire_ms=$(awk -v b="$whole_bytes" -v r="${RIG_CABLE_RATE:-0}" -v d="${RIG_CABLE_DELAY_MS:-0}" \
  'BEGIN { printf "%.1f", r ? b * 1000 / r + 2 * d : 0 }')
echo "frames $geometry $mode: a whole new picture: $whole_bytes bytes in $whole_ms ms; wire time $wire_ms ms" \
  "(ratio $(ratio "$whole_ms" "$wire_ms")); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "figure ${RIG_CABLE:-loopback} $geometry $mode idle_bytes_s $idle typing_fps $typing_fps char_ms $char_ms" \
  "changing_fps $changing_fps whole_bytes $whole_bytes whole_ms $whole_ms wire_ms $wire_ms"
