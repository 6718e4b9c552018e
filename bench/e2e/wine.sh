#!/usr/bin/env bash
# The runs of bench/e2e/run, each under the rig so that every process ends by its PID:
#   wine.sh keys N          key latency, N keys a condition
#   wine.sh WxHx16 RUNS     capture end to end against the bare transfer, on a device screen of
#                           that size (a rig run of its own: a prefix keeps the first screen it sees)
# Every time is CLOCK_MONOTONIC_RAW: x_side.py stamps the X side with it, and the Windows side's
# QueryPerformanceCounter counts it under Wine; each run first checks that the two agree.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init "bench_e2e_$1"
source "$RIG_ROOT/bench/lib.sh"
# MORVEL_BENCH_BIN: a folder with another build's Windows binaries to measure, such as a copy of
# build/win64/bin before a change.
RIG_BIN=${MORVEL_BENCH_BIN:-$RIG_BIN}
what=$1
count=${2:-200}
x_side="$RIG_ROOT/bench/e2e/x_side.py"
KEY_GAP_MS=20  # between keys, so that one key's messages are gone before the next arrives

# stats FILE — "median p90 p99" of the numbers in FILE (one a line, microseconds) in ms; median FILE.
stats() { bench_stats 1000 <"$1" | awk '{ printf "%8s %8s %8s", $1, $2, $3 }'; }
median() { bench_stats 1000 <"$1" | cut -d' ' -f1; }

# check_clocks PREFIX DISPLAY — QueryPerformanceCounter in a Wine program must read between two
# CLOCK_MONOTONIC_RAW readings taken around it (CLOCK_MONOTONIC would not: it runs apart).
check_clocks() {
  local before after wine monotonic
  before=$(DISPLAY=$2 python3 "$x_side" now)
  rig_run "$1" "$2" "$RIG_BIN/HopBench.exe" clock >"$RIG_WORK/clock.out"
  after=$(DISPLAY=$2 python3 "$x_side" now)
  wine=$(tr -d '\r' <"$RIG_WORK/clock.out" | sed -n 's/^clock //p')
  ((before <= wine && wine <= after)) ||
    rig_fail "QueryPerformanceCounter ($wine us) is not CLOCK_MONOTONIC_RAW (between $before and $after us)"
  monotonic=$(python3 -c 'import time; print((time.clock_gettime_ns(time.CLOCK_MONOTONIC) - time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW)) // 1000)')
  echo "clocks: QueryPerformanceCounter under Wine reads CLOCK_MONOTONIC_RAW (within the $(((after - before) / 1000)) ms around it); CLOCK_MONOTONIC is $((monotonic / 1000)) ms apart"
}

# start_hops PREFIX DISPLAY [PROBE_LOG] — HopBench.exe serving on the device side, over the cable
# of RIG_CABLE when it is set; sets HOP_PORT.
start_hops() {
  rig_start HOPS "$1" "$2" hops "$RIG_BIN/HopBench.exe" serve ${RIG_CABLE:+--cable "$RIG_CABLE"} \
    ${3:+"$(rig_winpath "$3")"}
  rig_wait_line "$RIG_WORK/hops.out" '^READY [0-9]+'
  HOP_PORT=$(tr -d '\r' <"$RIG_WORK/hops.out" | sed -n 's/^READY //p')
}

stop_hops() {
  rig_run "$1" "$2" "$RIG_BIN/HopBench.exe" stop "$HOP_PORT" >/dev/null
  rig_wait_exit code "$HOPS"
}

# probe_times LOG FROM — the t= of the probe's KEYDOWN lines after line FROM, one a line.
probe_times() {
  tail -n +"$(($2 + 1))" "$1" | tr -d '\r' | sed -nE 's/^[^ ]+ KEYDOWN .* t=([0-9]+)$/\1/p'
}

# latencies SENT RECEIVED OUT — the differences, line by line, of two files of stamps.
latencies() {
  [ "$(wc -l <"$1")" = "$(wc -l <"$2")" ] || rig_fail "$(wc -l <"$1") events sent, $(wc -l <"$2") received"
  paste "$1" "$2" | awk '{ d = $2 - $1; if (d < 0) bad = 1; print d } END { exit bad }' >"$3" ||
    rig_fail "an event arrived before it was sent: the two clocks disagree"
}

# x_keys DISPLAY LOG NAME — N presses of A from the X side, waiting for each in LOG; their stamps,
# and the probe's, go to NAME-sent.txt and NAME-received.txt.
x_keys() {
  local from
  from=$(wc -l <"$2")
  DISPLAY=$1 python3 "$x_side" keys "$count" "$KEY_GAP_MS" "$2" | sed -n 's/^sent //p' >"$RIG_WORK/$3-sent.txt"
  probe_times "$2" "$from" >"$RIG_WORK/$3-received.txt"
  latencies "$RIG_WORK/$3-sent.txt" "$RIG_WORK/$3-received.txt" "$RIG_WORK/$3.txt"
}

keys_bench() {
  keys_start_sides --times
  check_clocks "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY"

  # The X event delivered on the desktop display alone: a probe there in the desktop prefix.
  local desktop_log=$RIG_WORK/desktop-probe.log code
  rig_start DESKTOP_PROBE "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" desktop-probe "$RIG_BIN/Probe.exe" \
    --times --log "$(rig_winpath "$desktop_log")" --title DesktopProbe
  rig_wait_line "$RIG_WORK/desktop-probe.out" '^READY '
  x_keys "$KEYS_DESKTOP_DISPLAY" "$desktop_log" desktop
  rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" close DesktopProbe >/dev/null
  rig_wait_exit code "$DESKTOP_PROBE"

  # The bare socket hop between the prefixes, and the device's injection into its probe.
  local from
  start_hops "$KEYS_DEVICE_PREFIX" "$KEYS_DEVICE_DISPLAY" "$KEYS_PROBE_LOG"
  from=$(keys_log_mark)
  RIG_RUN_LIMIT=300 rig_run "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" "$RIG_BIN/HopBench.exe" \
    keys "$HOP_PORT" "$count" "$KEY_GAP_MS" >/dev/null
  rig_wait 20 '[ "$(probe_times "$KEYS_PROBE_LOG" "$from" | wc -l)" -ge "$count" ]' 0.1 ||
    rig_fail "the device's probe got $(probe_times "$KEYS_PROBE_LOG" "$from" | wc -l) of $count injected keys"
  stop_hops "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY"
  tr -d '\r' <"$RIG_WORK/hops.out" | awk '$1 == "hop" { print $3 - $2 }' >"$RIG_WORK/socket.txt"
  tr -d '\r' <"$RIG_WORK/hops.out" | sed -n 's/^inject //p' >"$RIG_WORK/inject-sent.txt"
  probe_times "$KEYS_PROBE_LOG" "$from" >"$RIG_WORK/inject-received.txt"
  latencies "$RIG_WORK/inject-sent.txt" "$RIG_WORK/inject-received.txt" "$RIG_WORK/inject.txt"

  # End to end: MorvelDT active on the desktop, the probe on the device.
  keys_start_desktop
  x_keys "$KEYS_DESKTOP_DISPLAY" "$KEYS_PROBE_LOG" e2e

  local e2e desktop socket inject bare
  e2e=$(median "$RIG_WORK/e2e.txt") desktop=$(median "$RIG_WORK/desktop.txt")
  socket=$(median "$RIG_WORK/socket.txt") inject=$(median "$RIG_WORK/inject.txt")
  bare=$(awk -v a="$desktop" -v b="$socket" -v c="$inject" 'BEGIN { printf "%.3f", a + b + c }')
  printf 'key latency, %d keys a condition                          median      p90      p99 (ms)\n' "$count"
  printf '  end to end: X event on the desktop to WM_KEYDOWN on the device %s\n' "$(stats "$RIG_WORK/e2e.txt")"
  printf '  bare hops:  X event to WM_KEYDOWN on the desktop display       %s\n' "$(stats "$RIG_WORK/desktop.txt")"
  printf '              socket, desktop prefix to device prefix            %s\n' "$(stats "$RIG_WORK/socket.txt")"
  printf '              keybd_event to WM_KEYDOWN on the device            %s\n' "$(stats "$RIG_WORK/inject.txt")"
  awk -v e="$e2e" -v d="$desktop" -v b="$bare" 'BEGIN {
    printf "  end to end %.3f ms against the bare hops %.3f ms: ratio %.2f; beyond the desktop display'"'"'s own delivery %.3f ms, %.2fx the hops after it\n",
      e, b, e / b, e - d, (e - d) / (b - d) }'
  echo "figure ${RIG_CABLE:-loopback} keys e2e_ms $e2e bare_ms $bare"
}

# The main window's outer size as X sees it.
frame_size() { rig_xdo "$desktop_display" getwindowgeometry "$main_window" | sed -n 's/.*Geometry: //p'; }

capture_bench() {
  local geometry=$1 chunks startup i code floor
  chunks=$(awk -v g="$geometry" -v chunk="$PROTOCOL_BYTES_CaptureChunk" 'BEGIN { split(g, s, "x"); print int(s[1] * s[2] * s[3] / 8 / chunk) }')
  SCREEN_DESKTOP_GEOMETRY=1024x768x24
  screen_start "$geometry"
  rig_cable_wait "$geometry"
  read -r floor _ < <(rig_cable_picture "$geometry")
  check_clocks "$desktop" "$desktop_display"
  start_hops "$device" "$device_display"
  startup=$(frame_size)
  # One bare transfer, then one capture, in turn, so that both meet the same load.
  for ((i = 0; i < count; i++)); do
    RIG_RUN_LIMIT=$((120 + ${RIG_WAIT_EXTRA:-0})) rig_run "$desktop" "$desktop_display" "$RIG_BIN/HopBench.exe" transfer "$HOP_PORT" "$chunks" |
      tr -d '\r' | sed -n 's/^transfer //p' >>"$RIG_WORK/bare.txt"
    screen_open_menu 10 10
    screen_choose 1
    screen_wait_box MorvelDT
    DISPLAY=$desktop_display python3 "$x_side" resize "$main_window" Return | tee -a "$RIG_WORK/resized.txt" |
      awk '$1 == "resized" { print $2 }' >>"$RIG_WORK/e2e.txt"
    screen_open_menu 10 10
    screen_choose 2
    rig_wait 20 '[ "$(frame_size)" = "$startup" ]' || rig_fail "no return to the start-up picture"
  done
  stop_hops "$desktop" "$desktop_display"
  [ "$(wc -l <"$RIG_WORK/e2e.txt")" = "$count" ] && [ "$(wc -l <"$RIG_WORK/bare.txt")" = "$count" ] ||
    rig_fail "runs missing: $(wc -l <"$RIG_WORK/e2e.txt") captures, $(wc -l <"$RIG_WORK/bare.txt") bare transfers"
  sort -n "$RIG_WORK/e2e.txt" >"$RIG_WORK/e2e-sorted.txt"
  sort -n "$RIG_WORK/bare.txt" >"$RIG_WORK/bare-sorted.txt"
  paste "$RIG_WORK/e2e-sorted.txt" "$RIG_WORK/bare-sorted.txt" |
    awk -v g="$geometry" -v n="$chunks" -v cable="${RIG_CABLE:-loopback}" -v floor="$floor" '
    { e[NR] = $1; b[NR] = $2 } END {
      m = int((NR + 1) / 2)
      printf "capture %s (%d chunks) over %s: from Yes to the window resized %.1f ms (%.1f-%.1f), bare transfer %.1f ms (%.1f-%.1f): ratio %.2f (medians of %d)",
        g, n, cable, e[m], e[1], e[NR], b[m], b[1], b[NR], e[m] / b[m], NR
      if (floor > 0) printf "; physical floor %d ms", floor
      printf "\nfigure %s %s capture_ms %.1f bare_ms %.1f floor_ms %d runs %d\n", cable, g, e[m], b[m], floor, NR }'
}

case $what in
  keys) keys_bench ;;
  *x16) capture_bench "$what" ;;
  *) rig_fail "usage: wine.sh keys N | WxHx16 RUNS" ;;
esac
