#!/usr/bin/env bash
# The stand-in under Wine through its public functions only: rapi.dll installed in the desktop
# prefix, DeviceHost.exe in the device prefix. Without a host the attempt never signals; with one,
# an echo session returns its bytes unchanged, the emulated device values reach the module, and
# a missing module, a missing export and a path in the name are refused.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init link_session

rig_display device_display 240x320x16
rig_display desktop_display 640x480x24
rig_prefix device device
rig_prefix desktop desktop
rig_install_standin "$desktop" "$desktop_display"
# Run from a folder of its own, so the client finds the installed rapi.dll, not the build's.
cp "$RIG_BIN/LinkClient.exe" "$RIG_WORK/"
client=$RIG_WORK/LinkClient.exe

# expect NAME REGEX ARGS… — runs the client on the desktop side and checks its output.
expect() {
  local name=$1 regex=$2
  shift 2
  rig_run "$desktop" "$desktop_display" "$client" "$@" >"$RIG_WORK/$name.txt" ||
    rig_fail "$name: the client failed: $(cat "$RIG_WORK/$name.txt")"
  grep -qE -- "$regex" "$RIG_WORK/$name.txt" || rig_fail "$name: no /$regex/ in: $(cat "$RIG_WORK/$name.txt")"
}

MORVEL_LINK=127.0.0.1:1 expect no-host '^init not signalled$' init 1500
grep -q '^wrong size 0x80070057$' "$RIG_WORK/no-host.txt" || rig_fail "a wrong RAPIINIT size was accepted"

code=0
rig_run "$device" "$device_display" "$RIG_BIN/DeviceHost.exe" --verbose >"$RIG_WORK/usage.txt" || code=$?
[ "$code" = 2 ] || rig_fail "an unknown option gave exit code $code, not 2"
grep -q 'usage: DeviceHost.exe' "$RIG_WORK/run.err" || rig_fail "no usage message for an unknown option"

rig_start_devicehost host "$device" "$device_display" --platform-type Jupiter --ce-version 3.0

expect echo '^echo ok 6000$' echo 6000
expect describe '^describe Jupiter\|3\.0\|8$' describe
expect missing-module '^invoke 0x8007007E stream none$' invoke NoSuchModule Echo
expect missing-export '^invoke 0x8007007F stream none$' invoke LinkEcho NoSuchExport
expect path-in-name '^invoke 0x80070057 stream none$' invoke '..\bin\LinkEcho' Echo
grep -q '^invoke [0-9]* LinkEcho Echo 8$' "$RIG_WORK/devicehost.out" || rig_fail "the host logged no invoke"
grep -q '^result [0-9]* 0x8007007E$' "$RIG_WORK/devicehost.out" || rig_fail "the host logged no failed result"

rig_devicehost_say quit
rig_wait_exit code "$host"
[ "$code" = 0 ] || rig_fail "the host ended with $code after quit"
