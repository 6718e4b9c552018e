#!/usr/bin/env bash
# The Wine half of bench/live/run for one device screen, under the rig so that every process ends
# by its PID: wine.sh WxHx16 SECONDS CLICKS KEYS [SWITCH]. MorvelDT runs with SWITCH (default
# /live) against DeviceHost, MorvelKy and a probe that changes colour at each click.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init "bench_live_$1"
source "$RIG_ROOT/tests/e2e/lib/screen.sh"
geometry=$1 seconds=$2 clicks=$3 keys=$4 switch=${5:-/live}
size=${geometry%x*}
width=${size%x*} height=${size#*x}
capture_bytes=$((1064 + (width * height * 2 + 1919) / 1920 * 1920))
KEY_A=38  # X keycode of A on the device-side US map and the desktop's

rig_display device_display "$geometry"
rig_display desktop_display 1024x768x24
rig_prefix device device
rig_prefix desktop desktop
rig_install_standin "$desktop" "$desktop_display"
rig_start_devicehost host "$device" "$device_display" --modules "$(rig_winpath "$RIG_BIN")"
port=${MORVEL_LINK##*:}
probe_log=$RIG_WORK/probe.log
rig_start probe "$device" "$device_display" probe "$RIG_BIN/Probe.exe" --log "$(rig_winpath "$probe_log")" \
  --change-on-click
rig_wait_line "$probe_log" 'READY'
rig_start program "$desktop" "$desktop_display" morveldt "$RIG_BIN/MorvelDT.exe" "$switch"
rig_wait_window main_window "$desktop_display" MorvelDT 40
screen_wait_client_size 310x100
screen_capture_yes
screen_wait_client_size "$size"
screen_wait_no_box MorvelDT

timing() { DISPLAY=$desktop_display python3 "$RIG_ROOT/bench/live/input_timing.py" "$@"; }
# Median and largest of a column of figures, as "MEDIAN ms (max MAX)".
median() { sort -n | awk '{ t[NR] = $1 } END { if (NR) printf "%.1f ms (max %.1f)", t[int((NR + 1) / 2)], t[NR]; else printf "-" }'; }
focus() {
  KEYS_DESKTOP_PREFIX=$desktop KEYS_DESKTOP_DISPLAY=$desktop_display KEYS_MAIN_WINDOW=$main_window \
    keys_focus_main_window
}
# Bytes the device host has sent on its connections (the session's and the idle presence one).
host_bytes() { ss -tinH state established "( sport = :$port )" | grep -o 'bytes_acked:[0-9]*' | cut -d: -f2 | paste -sd+ | bc; }
# CPU time of a process in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

focus
key_plain=$(timing key "$probe_log" $KEY_A "$keys" | grep -v timeout | median)

screen_open_menu 10 10
screen_choose 0
screen_wait_box 'ﾏｳｽｲﾍﾞﾝﾄ送信中'
sleep 1
ticks_desktop=$(cpu_ticks "$program") ticks_device=$(cpu_ticks "$host") bytes=$(host_bytes) started=$EPOCHREALTIME
sleep "$seconds"
bytes=$(($(host_bytes) - bytes))
elapsed=$(awk -v s="$started" -v f="$EPOCHREALTIME" 'BEGIN { print f - s }')
hz=$(getconf CLK_TCK)
cpu_desktop=$(awk -v t=$(($(cpu_ticks "$program") - ticks_desktop)) -v e="$elapsed" -v hz="$hz" 'BEGIN { printf "%.0f", t / hz / e * 100 }')
cpu_device=$(awk -v t=$(($(cpu_ticks "$host") - ticks_device)) -v e="$elapsed" -v hz="$hz" 'BEGIN { printf "%.0f", t / hz / e * 100 }')
fps=$(awk -v b="$bytes" -v c="$capture_bytes" -v e="$elapsed" 'BEGIN { printf "%.1f", b / c / e }')

screen_client area
set -- $area
click_frame=$(timing click $(($1 + width / 2)) $(($2 + height * 3 / 4)) $(($1 + 5)) $(($2 + 5)) "$clicks" | grep -v timeout | median)
focus
key_live=$(timing key "$probe_log" $KEY_A "$keys" | grep -v timeout | median)

echo "live $geometry $switch: $fps frames/s over $elapsed s; click to frame $click_frame (median of $clicks);" \
  "key to device $key_plain without refreshes, $key_live with (medians of $keys);" \
  "CPU MorvelDT $cpu_desktop%, DeviceHost $cpu_device%; load $(cut -d' ' -f1-3 /proc/loadavg)"
