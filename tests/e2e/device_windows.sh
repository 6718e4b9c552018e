#!/usr/bin/env bash
# The device's window commands among the probe's shell windows, and the About box: app switching
# passes over hidden and shell windows, closing acts on the topmost ordinary window, and the
# About box shows its two lines above all windows while the session waits; a desktop that goes
# while the box is open leaves the session to the next one.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init device_windows

device_rig_sides 240x320x16
# Created in this order, so from the top of the Z order: the probe, AppA, AppB, then the shell
# windows, the hidden one last.
device_rig_probe --hook-keys --window Hidden Hidden hidden --window SipWndClass Sip visible \
  --window HHTaskBar Task visible --window DesktopExplorerWindow Desk visible \
  --window AppB B visible --window AppA A visible
device_rig_client

# Waits for LINE to be the next event of CLASS in the probe's log after line FROM.
expect_event() {
  local from=$1 line=$2 deadline=$((SECONDS + 20))
  until tail -n +"$((from + 1))" "$PROBE_LOG" | grep -qx "$line"; do
    [ "$SECONDS" -lt "$deadline" ] || rig_fail "no '$line'; log since: $(tail -n +"$((from + 1))" "$PROBE_LOG")"
    sleep 0.05
  done
}

# Switching lifts the bottom-most ordinary window: B, below which lie only shell windows.
from=$(wc -l <"$PROBE_LOG")
device_send cmd 5
expect_event "$from" 'AppB ACTIVATE'
# Closing acts on the topmost ordinary window, now B.
from=$(wc -l <"$PROBE_LOG")
device_send cmd 4
expect_event "$from" 'AppB CLOSE'
rig_wait_no_window "$DEVICE_DISPLAY" B
# The next switch reaches A, the bottom-most ordinary window left.
from=$(wc -l <"$PROBE_LOG")
device_send cmd 5
expect_event "$from" 'AppA ACTIVATE'
# Activating the topmost ordinary window brings nothing else forward.
from=$(wc -l <"$PROBE_LOG")
device_send cmd 3
device_send key down 0x42 0x30
expect_event "$from" 'AppA KEYDOWN vk=0x42 scan=0x30 flags=0x0000 repeat=1'
if tail -n +"$((from + 1))" "$PROBE_LOG" | grep -E 'CLOSE|(Sip|Task|Desk|Hidden).* ACTIVATE'; then
  rig_fail "a shell window was acted on"
fi
device_send key up 0x42 0x30
grep -E '^(Hidden|SipWndClass|HHTaskBar|DesktopExplorerWindow) (ACTIVATE|CLOSE)' "$PROBE_LOG" &&
  rig_fail "a shell window was activated or closed"

# The About box: two lines, OK and Cancel; the session reads on once it is closed. (Its topmost
# style is checked natively: this Wine does not show it in the window's extended style.)
device_send cmd 1
rig_wait_window box "$DEVICE_DISPLAY" About
rig_inspect "$DEVICE_PREFIX" "$DEVICE_DISPLAY" list >"$RIG_WORK/about.txt"
grep -qF 'text="MorvelKey(DLL for CE)\nVersion 2.3"' "$RIG_WORK/about.txt" ||
  rig_fail "About text: $(cat "$RIG_WORK/about.txt")"
grep -qE '^ +child id=1 .*class="Button"' "$RIG_WORK/about.txt" &&
  grep -qE '^ +child id=2 .*class="Button"' "$RIG_WORK/about.txt" || rig_fail "About buttons: $(cat "$RIG_WORK/about.txt")"
from=$(wc -l <"$PROBE_LOG")
device_send key down 0x43 0x2E
rig_inspect "$DEVICE_PREFIX" "$DEVICE_DISPLAY" press About 2 >/dev/null
rig_wait_no_window "$DEVICE_DISPLAY" About
expect_event "$from" 'AppA KEYDOWN vk=0x43 scan=0x2E flags=0x0000 repeat=1'
device_send key up 0x43 0x2E
device_send end
rig_wait_exit code "$CLIENT"
[ "$code" = 0 ] || rig_fail "client ended with $code"

# The desktop goes while the About box is open: nobody may be left waiting for it. The device host
# closes the box, the session ends and releases the key it held, and the next desktop gets the
# session at its first try. The release is looked for where the probe's keyboard hook sees it:
# while Wine hands the focus back after the box, it may reach no window at all.
device_rig_client gone
from=$(wc -l <"$PROBE_LOG")
device_send key down 0x44 0x20
device_send cmd 1
rig_wait_window box "$DEVICE_DISPLAY" About
rig_stop "$CLIENT"
device_rig_client next
rig_wait_no_window "$DEVICE_DISPLAY" About 10
deadline=$((SECONDS + 20))
until tail -n +"$((from + 1))" "$PROBE_LOG" | grep -q '^HOOK KEYUP vk=0x44 scan=0x20 injected'; do
  [ "$SECONDS" -lt "$deadline" ] || rig_fail "the held key was not released; log since: $(tail -n +"$((from + 1))" "$PROBE_LOG")"
  sleep 0.05
done
grep -qE '^interrupt [0-9]+: its stream has gone'$'\r?$' "$RIG_WORK/devicehost.out" ||
  rig_fail "the host did not say why it closed the box: $(tail -n 5 "$RIG_WORK/devicehost.out")"
device_send end
rig_wait_exit code "$CLIENT"
[ "$code" = 0 ] || rig_fail "the next client ended with $code"
