#!/usr/bin/env bash
# The Wine half of bench/live/run for one device screen, under the rig so that every process ends
# by its PID: wine.sh WxHx16 SECONDS CLICKS KEYS [SWITCH]. MorvelDT runs with SWITCH (default
# /live) against DeviceHost, MorvelKy and a probe that changes colour at each click; beside it,
# bench/e2e's HopBench.exe makes the bare transfer of the same picture between the same two
# prefixes, and its x_side.py types the keys.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init "bench_live_$1"
source "$RIG_ROOT/bench/lib.sh"
geometry=$1 seconds=$2 clicks=$3 keys=$4 switch=${5:-/live}
size=${geometry%x*}
width=${size%x*} height=${size#*x}
chunks=$((width * height * 2 / PROTOCOL_BYTES_CaptureChunk))
# What the desktop writes for one refresh: a frame's command and acknowledgement when the device
# module offers frames, else a capture's command and an acknowledgement for its header and each chunk.
refresh_up=$((PROTOCOL_BYTES_EventRecord + PROTOCOL_BYTES_ChunkAck * (chunks + 1)))
BARE_RUNS=7
KEY_GAP_MS=100  # a brisk typist

rig_sides "$geometry" 1024x768x24
rig_start_devicehost host "$device" "$device_display"
! grep -q MorvelKyCapabilities "$RIG_MODULES/MorvelKy.dll" || refresh_up=$((PROTOCOL_BYTES_EventRecord + PROTOCOL_BYTES_FrameAck))
rig_cable_wait "$geometry"
# A picture that takes more than a few seconds over the cable: fewer bare transfers.
read -r _ picture_ms < <(rig_cable_picture "$geometry")
((picture_ms < 5000)) || BARE_RUNS=2
port=${MORVEL_LINK##*:}
probe_log=$RIG_WORK/probe.log
rig_start probe "$device" "$device_display" probe "$RIG_BIN/Probe.exe" --log "$(rig_winpath "$probe_log")" \
  --change-on-click --times
rig_wait_line "$probe_log" 'READY'
rig_start hops "$device" "$device_display" hops "$RIG_BIN/HopBench.exe" serve ${RIG_CABLE:+--cable "$RIG_CABLE"}
rig_wait_line "$RIG_WORK/hops.out" '^READY [0-9]+'
hop_port=$(tr -d '\r' <"$RIG_WORK/hops.out" | sed -n 's/^READY //p')
rig_start program "$desktop" "$desktop_display" morveldt "$RIG_BIN/MorvelDT.exe" "$switch"
rig_wait_window main_window "$desktop_display" MorvelDT 40
screen_wait_client_size 310x100
screen_capture_yes
screen_wait_client_size "$size"
screen_wait_no_box MorvelDT

# Median and largest of a column of milliseconds.
stats() { bench_stats | awk '{ printf $5 ? "%.1f ms (max %.1f)" : "-", $1, $4 }'; }
bare_transfers() {
  local i
  for ((i = 0; i < BARE_RUNS; i++)); do
    RIG_RUN_LIMIT=$((120 + RIG_WAIT_EXTRA)) rig_run "$desktop" "$desktop_display" "$RIG_BIN/HopBench.exe" transfer "$hop_port" "$chunks" |
      tr -d '\r' | sed -n 's/^transfer //p' >>"$RIG_WORK/bare.txt"
  done
}
# key_latencies — KEYS presses of A from the X side to the probe's WM_KEYDOWN, in ms, one a line.
key_latencies() {
  local from
  KEYS_DESKTOP_PREFIX=$desktop KEYS_DESKTOP_DISPLAY=$desktop_display KEYS_MAIN_WINDOW=$main_window \
    keys_focus_main_window
  from=$(wc -l <"$probe_log")
  DISPLAY=$desktop_display python3 "$RIG_ROOT/bench/e2e/x_side.py" keys "$keys" "$KEY_GAP_MS" "$probe_log" |
    sed -n 's/^sent //p' >"$RIG_WORK/sent.txt"
  tail -n +"$((from + 1))" "$probe_log" | tr -d '\r' | sed -nE 's/^[^ ]+ KEYDOWN .* t=([0-9]+)$/\1/p' |
    paste "$RIG_WORK/sent.txt" - | awk '{ printf "%.3f\n", ($2 - $1) / 1000 }'
}
# Bytes the device host has received on its connections: what the desktop wrote for its refreshes.
host_bytes() { ss -tinH state established "( sport = :$port )" | grep -o 'bytes_received:[0-9]*' | cut -d: -f2 | paste -sd+ | bc; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
percent() { awk -v t="$1" -v e="$elapsed" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.0f", t / hz / e * 100 }'; }

bare_transfers
key_latencies >"$RIG_WORK/keys-plain.txt"
key_plain=$(stats <"$RIG_WORK/keys-plain.txt")

screen_open_menu 10 10
screen_choose 0
screen_wait_box 'ﾏｳｽｲﾍﾞﾝﾄ送信中'
sleep 1
ticks_desktop=$(cpu_ticks "$program") ticks_device=$(cpu_ticks "$host") bytes=$(host_bytes) started=$EPOCHREALTIME
sleep "$seconds"
bytes=$(($(host_bytes) - bytes))
elapsed=$(awk -v s="$started" -v f="$EPOCHREALTIME" 'BEGIN { print f - s }')
cpu_desktop=$(percent $(($(cpu_ticks "$program") - ticks_desktop)))
cpu_device=$(percent $(($(cpu_ticks "$host") - ticks_device)))
fps=$(awk -v b="$bytes" -v r="$refresh_up" -v e="$elapsed" 'BEGIN { printf "%.3f", b / r / e }')

screen_client area
set -- $area
DISPLAY=$desktop_display python3 "$RIG_ROOT/bench/live/click_frame.py" $(($1 + width / 2)) \
  $(($2 + height * 3 / 4)) $(($1 + 5)) $(($2 + 5)) "$clicks" | grep -v timeout >"$RIG_WORK/clicks.txt" || true
click_frame=$(stats <"$RIG_WORK/clicks.txt")
key_latencies >"$RIG_WORK/keys-live.txt"
key_live=$(stats <"$RIG_WORK/keys-live.txt")
bare_transfers
bare=$(bench_median <"$RIG_WORK/bare.txt")
rig_run "$desktop" "$desktop_display" "$RIG_BIN/HopBench.exe" stop "$hop_port" >/dev/null

echo "live $geometry $switch: $fps frames/s ($(awk -v f="$fps" 'BEGIN { printf "%.0f", 1000 / f }') ms a frame) over $elapsed s;" \
  "bare transfer $bare ms (median of $((2 * BARE_RUNS)), before and after), allowing $(awk -v b="$bare" 'BEGIN { printf "%.2f", 1000 / b }') frames/s:" \
  "ratio $(awk -v f="$fps" -v b="$bare" 'BEGIN { printf "%.2f", 1000 / b / f }')"
echo "live $geometry $switch: click to frame $click_frame (median of $clicks);" \
  "key to device $key_plain without refreshes, $key_live with ($keys keys $KEY_GAP_MS ms apart);" \
  "CPU MorvelDT $cpu_desktop%, DeviceHost $cpu_device%; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "figure ${RIG_CABLE:-loopback} $geometry live_fps $fps bare_fps $(awk -v b="$bare" 'BEGIN { printf "%.3f", 1000 / b }')" \
  "click_to_frame_ms $(bench_median <"$RIG_WORK/clicks.txt") key_ms $(bench_median <"$RIG_WORK/keys-plain.txt")" \
  "key_live_ms $(bench_median <"$RIG_WORK/keys-live.txt")"
