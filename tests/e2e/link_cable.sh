#!/usr/bin/env bash
# DeviceHost.exe --cable under Wine: a bad profile gets the usage message and exit code 2; on a
# slow cable a session's round trip through rapi.dll takes the cable's time each way, its bytes
# arrive unchanged, and a block invoke crosses the same cable.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init link_cable

rig_link_sides

for bad in usb2 0:1 20000 20000:-1; do
  code=0
  rig_run "$device" "$device_display" "$RIG_BIN/DeviceHost.exe" --cable "$bad" >/dev/null || code=$?
  [ "$code" = 2 ] || rig_fail "--cable $bad gave exit code $code, not 2"
done
grep -q "^DeviceHost: --cable takes usb1, serial115, serial19 or RATE:DELAY_MS, not 20000:-1" "$RIG_WORK/run.err" &&
  grep -q 'usage: DeviceHost.exe' "$RIG_WORK/run.err" || rig_fail "no usage message for a bad cable: $(cat "$RIG_WORK/run.err")"

# 20,000 bytes a second and 100 ms each way: 4000 bytes there and back take 2 x 0.2 s on the line
# and 2 x 0.1 s of delay, 600 ms; the same echo takes a few milliseconds on loopback.
RIG_CABLE=20000:100 rig_start_devicehost host "$device" "$device_display"
grep -q '^cable 20000 bytes/s, 100 ms one way$' "$RIG_WORK/devicehost.out" || rig_fail "the host did not name its cable"
rig_run "$desktop" "$desktop_display" "$client" echo 4000 >"$RIG_WORK/echo.txt" ||
  rig_fail "the echo failed: $(cat "$RIG_WORK/echo.txt")"
took=$(sed -nE 's/^echo ok 4000 in ([0-9]+) ms\r?$/\1/p' "$RIG_WORK/echo.txt")
[ -n "$took" ] || rig_fail "no echo: $(cat "$RIG_WORK/echo.txt")"
((took >= 550)) || rig_fail "4000 bytes went there and back in $took ms, faster than the cable allows"
rig_run "$desktop" "$desktop_display" "$client" block LinkEcho EchoBlock 3000 >"$RIG_WORK/block.txt" ||
  rig_fail "the block invoke failed: $(cat "$RIG_WORK/block.txt")"
grep -q '^block 0x00000000 output 3000 echoed' "$RIG_WORK/block.txt" || rig_fail "block invoke: $(cat "$RIG_WORK/block.txt")"

rig_devicehost_say quit
rig_wait_exit code "$host"
[ "$code" = 0 ] || rig_fail "the host ended with $code after quit"
