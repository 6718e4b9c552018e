#!/usr/bin/env bash
# When Wine itself fails to start a program (its address space taken), the rig starts it again and
# says why; a failure that persists is reported with Wine's own message; a program that fails on
# its own is run once. Wine's failure is injected by a stand-in for the first attempts.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init rig_wine_retry

# The stand-in fails as Wine does for the attempts listed in FAIL_ATTEMPTS and runs Wine for the
# others; it counts its attempts in $ATTEMPTS.
export RIG_TEST_WINE=$RIG_WORK/wine-stand-in ATTEMPTS=$RIG_WORK/attempts FAIL_ATTEMPTS
cat >"$RIG_TEST_WINE" <<'EOF'
#!/bin/sh
echo "$RIG_WINE_ATTEMPT" >>"$ATTEMPTS"
case " $FAIL_ATTEMPTS " in
  *" $RIG_WINE_ATTEMPT "*)
    echo "wine: failed to map the shared user data: c0000018" >&2
    echo "wine: could not load kernel32.dll, status c0000018" >&2
    exit 1 ;;
esac
exec /usr/lib/wine/wine64 "$@"
EOF
chmod +x "$RIG_TEST_WINE"

rig_display display 240x320x16 us
rig_prefix device device

# expect CASE ATTEMPTS [SAID] — the case's Wine starts numbered ATTEMPTS, and its standard error
# holds SAID.
expect() {
  local case=$1 attempts=$2 said=${3:-} seen
  seen=$(paste -sd ' ' "$ATTEMPTS")
  [ "$seen" = "$attempts" ] || rig_fail "$case: Wine was started for attempts '$seen', not '$attempts'"
  [ -z "$said" ] || grep -qF -- "$said" "$RIG_WORK/$case.err" ||
    rig_fail "$case: its report lacks \"$said\": $(cat "$RIG_WORK/$case.err")"
  rm -f "$ATTEMPTS"
}

# A command run to its end: once again after Wine's failure, as often as it persists, and once
# when the program itself fails.
FAIL_ATTEMPTS=1
rig_inspect "$device" "$display" acp >"$RIG_WORK/once.out" 2>"$RIG_WORK/once.err" ||
  rig_fail "the inspector failed although Wine's start failed only once: $(cat "$RIG_WORK/once.err")"
[ "$(tr -d '\r\n' <"$RIG_WORK/once.out")" = 932 ] || rig_fail "the inspector's second start printed $(cat "$RIG_WORK/once.out")"
expect once "1 2" "Wine failed to start $RIG_WINE $(rig_winpath "$RIG_BIN/Inspector.exe") acp: wine: failed to map the shared user data: c0000018;wine: could not load kernel32.dll, status c0000018; running it again (attempt 2 of 3)"

FAIL_ATTEMPTS="1 2 3"
code=0
rig_inspect "$device" "$display" acp >/dev/null 2>"$RIG_WORK/always.err" || code=$?
[ "$code" = 1 ] || rig_fail "a start that Wine always fails gave exit code $code"
expect always "1 2 3" "3 times: wine: failed to map the shared user data: c0000018"

FAIL_ATTEMPTS=
code=0
rig_inspect "$device" "$display" no-such-verb >/dev/null 2>"$RIG_WORK/own.err" || code=$?
[ "$code" != 0 ] || rig_fail "the inspector accepted an unknown verb"
expect own "1"
! grep -q 'again' "$RIG_WORK/own.err" || rig_fail "a program's own failure was run again: $(cat "$RIG_WORK/own.err")"

# A program started in the background, with the standard input that the device host reads: its
# third start is the one that runs, and it reads what is written to it.
FAIL_ATTEMPTS="1 2"
rig_start_devicehost host "$device" "$display" 2>"$RIG_WORK/host.err"
expect host "1 2 3" "rig: Wine failed to start devicehost: wine: failed to map the shared user data: c0000018"
grep -qF "starting it again (attempt 3 of 3)" "$RIG_WORK/host.err" || rig_fail "no third attempt: $(cat "$RIG_WORK/host.err")"
rig_devicehost_say disconnect
rig_wait_line "$RIG_WORK/devicehost.out" '^disconnected' 20

# A background start that Wine fails every time ends the test with Wine's message.
FAIL_ATTEMPTS="1 2 3"
code=0
(trap - EXIT; rig_start probe "$device" "$display" probe "$RIG_BIN/Probe.exe") 2>"$RIG_WORK/probe-fails.err" || code=$?
[ "$code" = 1 ] || rig_fail "a program that Wine never starts gave $code"
expect probe-fails "1 2 3" "Wine failed to start probe 3 times: wine: failed to map the shared user data: c0000018"
