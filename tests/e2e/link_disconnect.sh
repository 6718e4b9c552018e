#!/usr/bin/env bash
# Pulling the cable: "disconnect" on the host reaches every advised sink within 1 s, once, from a
# thread of the manager's own, and makes a Read blocked in a session fail; the host keeps serving.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init link_disconnect

rig_link_sides
rig_start_devicehost host "$device" "$device_display"

rig_start watcher "$desktop" "$desktop_display" watcher "$client" watch
out=$RIG_WORK/watcher.out
rig_wait_line "$out" '^watching$'
grep -q '^others E_NOTIMPL$' "$out" || rig_fail "the manager's other methods: $(cat "$out")"
grep -q '^unadvise 0x00000000 again 0x80070057$' "$out" || rig_fail "unadvise: $(cat "$out")"

started=$EPOCHREALTIME
rig_devicehost_say disconnect
rig_wait_line "$out" '^sink 2 disconnection' 5
elapsed_ms=$(((${EPOCHREALTIME/./} - ${started/./}) / 1000))
echo "disconnect reached the sinks after $elapsed_ms ms"
((elapsed_ms < 1000)) || rig_fail "the sinks heard of the disconnection after $elapsed_ms ms"
rig_wait_line "$out" '^sink calls '
grep -q '^read failed moved 0$' "$out" || rig_fail "the blocked Read: $(cat "$out")"
grep -q '^sink calls 1 1 0$' "$out" || rig_fail "sinks called other than once each: $(cat "$out")"
grep -q '^sink 1 disconnection 1 on another thread$' "$out" || rig_fail "sink thread: $(cat "$out")"
rig_wait_exit code "$watcher"
[ "$code" = 0 ] || rig_fail "the watcher ended with $code"

# The host keeps listening: a new session works.
rig_run "$desktop" "$desktop_display" "$client" echo 3000 >"$RIG_WORK/echo.txt" ||
  rig_fail "echo after the disconnection: $(cat "$RIG_WORK/echo.txt")"
grep -qE '^echo ok 3000 in [0-9]+ ms$' "$RIG_WORK/echo.txt" || rig_fail "echo after the disconnection: $(cat "$RIG_WORK/echo.txt")"
