#!/usr/bin/env bash
# scripts/demo without a display: the scripted tour through every step ends with exit code 0,
# leaves pictures of both screens and its log, and stops every program it started.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init demo

out=$RIG_WORK/out
code=0
env -u DISPLAY "$RIG_ROOT/scripts/demo" --no-build --out "$out" >"$RIG_WORK/demo.txt" 2>&1 || code=$?
[ "$code" = 0 ] || rig_fail "scripts/demo ended with $code: $(tail -n 20 "$RIG_WORK/demo.txt")"
grep -qF "done: pictures and log in $out" "$RIG_WORK/demo.txt" || rig_fail "the demo did not say where its pictures are"

for step in 1-start 2-typed 3-highspeed 4-capture 5-mouse; do
  for side in device:240x320 desktop:800x600; do
    picture=$out/$step-${side%:*}.png
    [ -f "$picture" ] || rig_fail "no picture $picture"
    size=$(identify -format '%wx%h' "$picture")
    [ "$size" = "${side#*:}" ] || rig_fail "$picture is $size"
  done
done
grep -q 'step: exit' "$out/demo.log" || rig_fail "the log lacks the last step: $(cat "$out/demo.log")"
grep -q '^end ' "$out/logs/devicehost.out" || rig_fail "the device saw no end of the session"

# The two halves paired through a key file only its owner can read, made without a word from the
# person, and the device served from a folder of device modules only (the tests' LinkEcho.dll is
# one, where it is built).
run=$RIG_ROOT/build/e2e/demo-run
[ "$(stat -c %a "$run/link.key")" = 600 ] || rig_fail "the demo's key file has mode $(stat -c %a "$run/link.key")"
[ -f "$run/modules/MorvelKy.dll" ] && ! ls "$run/modules" | grep -qvxE 'MorvelKy\.dll|LinkEcho\.dll' ||
  rig_fail "the demo's module folder holds: $(ls "$run/modules")"

# Nothing of the demo runs on: no program of its prefixes, no X server of its own.
for prefix in desktop device; do
  left=$(grep -lzxF "WINEPREFIX=$RIG_ROOT/build/prefixes/$prefix" /proc/[0-9]*/environ 2>/dev/null || true)
  [ -z "$left" ] || rig_fail "programs of the $prefix prefix still run after the demo: $left"
done
