#!/usr/bin/env bash
# The Wine half of bench/capture/run, under the rig so that every process ends by its PID:
#   wine.sh link RUNS       CaptureBench.exe in the device prefix
#   wine.sh WxHx16 RUNS     MorvelDT end to end against a device screen of that size
source "$(dirname "$0")/../../rig/lib.sh"
rig_init "bench_capture_$1"
source "$RIG_ROOT/bench/lib.sh"
what=$1
runs=${2:-21}
end_to_end_runs=$((runs / 3 < 5 ? 5 : runs / 3))

if [ "$what" = link ]; then
  rig_prefix bench_prefix device
  RIG_RUN_LIMIT=300 rig_run "$bench_prefix" "" "$RIG_BIN/CaptureBench.exe" "$runs" | tr -d '\r' | sed 's/^/wine /'
  exit 0
fi

# The main window's outer size as X sees it.
frame_size() { rig_xdo "$desktop_display" getwindowgeometry "$main_window" | sed -n 's/.*Geometry: //p'; }

# end_to_end DEVICE_GEOMETRY — the median time from the Yes to the window's new size.
end_to_end() {
  local startup captured start finish times=() i
  screen_start "$1"
  startup=$(frame_size)
  for ((i = 0; i < end_to_end_runs; i++)); do
    screen_open_menu 10 10
    screen_choose 1
    screen_wait_box MorvelDT
    start=$EPOCHREALTIME
    rig_xdo "$desktop_display" key --delay 0 Return
    rig_wait 20 '[ "$(frame_size)" != "$startup" ]' 0 || rig_fail "the capture did not resize the window"
    finish=$EPOCHREALTIME
    times+=("$(awk -v s="$start" -v f="$finish" 'BEGIN { printf "%.3f", (f - s) * 1000 }')")
    screen_open_menu 10 10
    screen_choose 2
    rig_wait 20 '[ "$(frame_size)" = "$startup" ]' 0.02 || rig_fail "no return to the start-up picture"
  done
  printf '%s\n' "${times[@]}" | bench_stats | awk -v g="${1%x16}" '
    { printf "wine end to end %sx16: from Yes to the window resized %.1f ms (median of %d)\n", g, $1, $5 }'
}

SCREEN_DESKTOP_GEOMETRY=1024x768x24
end_to_end "$what"
