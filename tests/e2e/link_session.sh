#!/usr/bin/env bash
# The stand-in under Wine through its public functions only: rapi.dll installed in the desktop
# prefix, DeviceHost.exe in the device prefix. Without a host the attempt never signals; with one,
# an echo session returns its bytes unchanged, the emulated device values reach the module, and
# a missing module, a missing export and a path in the name are refused. Block-mode invokes
# (no stream pointer) return the export's result and its output in a block freed with LocalFree,
# also in the middle of a session; the device module's session export, called so, fails at once
# and the next session still opens. A missing module or export fails as the service's reference
# says, and CeGetLastError gives its code. rapi.dll frees the caller's input block (LocalAlloc'd)
# and refuses the caller's own memory; the host hands each export a block that the export frees,
# and frees none itself (Wine's heap checks, on in the host, see no bad free). The read time-out
# is in seconds.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init link_session
# Every free of memory the heap does not hold is reported: a double free of an input block shows.
export WINEDEBUG=fixme-all,warn+heap

rig_link_sides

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

expect echo '^echo ok 6000 in [0-9]+ ms$' echo 6000
expect describe '^describe Jupiter\|3\.0\|8$' describe
expect missing-module '^invoke 0x8007007E stream none last error 126$' invoke NoSuchModule Echo
expect missing-export '^invoke 0x80070078 stream none last error 120$' invoke LinkEcho NoSuchExport
expect path-in-name '^invoke 0x80070057 stream none last error 87$' invoke '..\bin\LinkEcho' Echo
expect block-echo '^block 0x00000000 output 3000 echoed$' block LinkEcho EchoBlock 3000
expect block-largest '^block 0x00000000 output 65536 echoed$' block LinkEcho EchoBlock 65536
expect block-fail '^block 0x80070032 output 0 none$' block LinkEcho FailBlock 10
expect block-missing '^block 0x80070078 output 0 none$' block LinkEcho NoSuchExport 10
expect block-in-session '^block 0x00000000 output 2000 echoed$' echo-block 2000
grep -qE '^echo ok 2000 in [0-9]+ ms$' "$RIG_WORK/block-in-session.txt" || rig_fail "the session did not go on after the block invoke"
expect block-session-export '^block 0x80070057 output 0 none$' block MorvelKy MorvelKy24 8
expect session-after-block '^invoke 0x00000000 stream given last error 0$' invoke MorvelKy MorvelKy24
expect input '^allocated 0x00000000 input freed$' input
grep -q '^own 0x80070057 output none$' "$RIG_WORK/input.txt" || rig_fail "rapi.dll took the caller's own memory: $(cat "$RIG_WORK/input.txt")"
expect timeout '^timeout 2 read failed after [0-9]+ ms$' timeout 2
grep -q '^other flag 0x80070057$' "$RIG_WORK/timeout.txt" || rig_fail "another flag than the read time-out was taken"
waited=$(sed -nE 's/^timeout 2 read failed after ([0-9]+) ms$/\1/p' "$RIG_WORK/timeout.txt")
((waited >= 1900 && waited < 8000)) || rig_fail "a read time-out of 2 s ended the read after $waited ms"
! grep -i 'heap' "$RIG_WORK/devicehost.err" || rig_fail "the host's heap saw a bad free (above)"
grep -q '^invoke [0-9]* LinkEcho Echo 8$' "$RIG_WORK/devicehost.out" || rig_fail "the host logged no invoke"
grep -q '^result [0-9]* 0x8007007E$' "$RIG_WORK/devicehost.out" || rig_fail "the host logged no failed result"

rig_devicehost_say quit
rig_wait_exit code "$host"
[ "$code" = 0 ] || rig_fail "the host ended with $code after quit"
