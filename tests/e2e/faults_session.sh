#!/usr/bin/env bash
# The device session's edges, against a device module that logs every byte it receives: the
# closing write after Exit and after the system menu's Close is exactly the end record and its 4
# zero bytes, and nothing follows it; a device that never sends its DeviceInfo fails the start-up
# (the module message, no window, exit code 16), also when it keeps the session open without a
# word, and the next start is not blocked by the first; a session whose stream ends without a
# disconnection notice closes the window as a disconnection does (exit code 0), and so does one
# whose device stops answering in the middle of a capture, with nothing more sent, after a message
# that says so; a device that trickles its DeviceInfo fails the start-up within the DeviceInfo's
# wait, not once the trickle ends.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init faults_session

modules=$RIG_WORK/modules
mkdir -p "$modules"
cp "$RIG_BIN/fake_device/MorvelKy.dll" "$modules/"
device_mode() { echo "$1" >"$modules/fake_device.mode"; }

rig_display device_display 240x320x16 us
rig_display desktop_display 640x480x24
rig_prefix device device
rig_prefix desktop desktop
rig_install_standin "$desktop" "$desktop_display"
rig_start_devicehost host "$device" "$device_display" --modules "$(rig_winpath "$modules")"
host_log=$RIG_WORK/devicehost.out

# start_morveldt NAME — MorvelDT with its window shown.
start_morveldt() {
  rig_start program "$desktop" "$desktop_display" "$1" "$RIG_BIN/MorvelDT.exe"
  rig_wait_window main_window "$desktop_display" MorvelDT 30
}

# expect_closing_write WHAT REGEX — MorvelDT ended with 0, the invoke's input block was the open
# record and its 4 zero bytes, and all the device received (in hex) matches REGEX: the records of
# the session, then the closing write, and nothing after it.
expect_closing_write() {
  local code received
  rig_wait_exit code "$program" 20
  [ "$code" = 0 ] || rig_fail "$1: MorvelDT ended with $code"
  rig_wait_line "$modules/fake_device.received" '^received ' 10
  received=$(tr -d '\r' <"$modules/fake_device.received" | sed -n 's/^received //p')
  [[ $received =~ $2 ]] || rig_fail "$1: the device received '$received', not /$2/"
  grep -q '^input 0100000000000000' "$modules/fake_device.received" ||
    rig_fail "$1: the invoke's input block was $(grep '^input' "$modules/fake_device.received")"
  rm "$modules/fake_device.received"
}

# The closing write: the end code, the two record bytes the last record left, 4 zero bytes.
closing='0200[0-9A-F]{4}00000000'


device_mode log
start_morveldt exit
screen_open_menu 10 10
screen_choose 6 # 終了
expect_closing_write "Exit" "^0200000000000000\$"

start_morveldt close
rig_xdo "$desktop_display" key --delay 0 alt+space
rig_wait 10 'screen_list && grep -q "class=\"#32768\"" "$RIG_WORK/list.txt"' 0.1 || rig_fail "the system menu did not open"
rig_xdo "$desktop_display" key --delay 0 c
# Alt+Space reaches the device as system keys before the menu opens, and what of it is still down
# when the menu's loop begins is released: records of 4 bytes each.
expect_closing_write "the system menu's Close" "^(0[145]01[0-9A-F]{4})+$closing\$"

# The device module gives up before its DeviceInfo: the start-up fails as with no module at all.
device_mode silent
rig_start program "$desktop" "$desktop_display" silent "$RIG_BIN/MorvelDT.exe"
screen_wait_box MorvelDT
grep -qF 'text="CE機側のMorvelKy.DLLがｲﾝｽﾄｰﾙされていないか、ﾊﾞｰｼﾞｮﾝが違います。"' "$RIG_WORK/list.txt" ||
  rig_fail "no module message without a DeviceInfo: $(grep -A3 'title="MorvelDT"' "$RIG_WORK/list.txt")"
! grep -q "class=\"$MAIN_CLASS\"" "$RIG_WORK/list.txt" || rig_fail "the main window shows without a DeviceInfo"
rig_inspect "$desktop" "$desktop_display" press MorvelDT 1 >/dev/null
rig_wait_exit code "$program" 10
[ "$code" = 16 ] || rig_fail "without a DeviceInfo MorvelDT ended with $code, not 16"

# The device module takes the session and never says a word: the DeviceInfo's wait ends (5 s) in
# the same failed start, and the single-instance mutex goes with the program.
device_mode mute
started=$EPOCHREALTIME
rig_start program "$desktop" "$desktop_display" mute "$RIG_BIN/MorvelDT.exe"
screen_wait_box MorvelDT
echo "a mute device: the module message after $(faults_ms_since "$started") ms"
grep -qF 'text="CE機側のMorvelKy.DLLがｲﾝｽﾄｰﾙされていないか、ﾊﾞｰｼﾞｮﾝが違います。"' "$RIG_WORK/list.txt" ||
  rig_fail "no module message from a mute device: $(grep -A3 'title="MorvelDT"' "$RIG_WORK/list.txt")"
rig_inspect "$desktop" "$desktop_display" press MorvelDT 1 >/dev/null
rig_wait_exit code "$program" 10
[ "$code" = 16 ] || rig_fail "with a mute device MorvelDT ended with $code, not 16"
# The device module sends its DeviceInfo one byte a second: each byte comes well within the 5 s
# wait, the record (40 s) does not, and the start fails as for a mute device, in about 5 s.
device_mode trickle
started=$EPOCHREALTIME
rig_start program "$desktop" "$desktop_display" trickle "$RIG_BIN/MorvelDT.exe"
screen_wait_box MorvelDT
waited=$(faults_ms_since "$started")
echo "a trickling device: the module message after $waited ms"
((waited < 20000)) || rig_fail "a trickled DeviceInfo held the start-up for $waited ms"
grep -qF 'text="CE機側のMorvelKy.DLLがｲﾝｽﾄｰﾙされていないか、ﾊﾞｰｼﾞｮﾝが違います。"' "$RIG_WORK/list.txt" ||
  rig_fail "no module message from a trickling device: $(grep -A3 'title="MorvelDT"' "$RIG_WORK/list.txt")"
rig_inspect "$desktop" "$desktop_display" press MorvelDT 1 >/dev/null
rig_wait_exit code "$program" 10
[ "$code" = 16 ] || rig_fail "with a trickling device MorvelDT ended with $code, not 16"

device_mode log
start_morveldt after-mute
screen_open_menu 10 10
screen_choose 6 # 終了
expect_closing_write "the start after a mute device" "^0200000000000000\$"

# The device module ends its session while the device stays connected: the next record that
# needs the stream (a capture) finds it dead, and the window closes by itself.
device_mode leave
start_morveldt leave
screen_capture_yes
rig_wait_exit code "$program" 20
[ "$code" = 0 ] || rig_fail "after its stream ended MorvelDT ended with $code"
! grep -q 'Unhandled exception' "$RIG_WORK/leave.err" || rig_fail "MorvelDT crashed when its stream ended"

# The device stops answering with the link up, in the middle of a capture: the read that waits for
# its picture gives up after 10 s as if the link had dropped. MorvelDT says so, the window closes,
# and nothing more goes to the device, not even the closing write.
device_mode stall
start_morveldt stall
screen_capture_yes
started=$EPOCHREALTIME
rig_wait 30 'screen_list && grep -qF "text=\"CE機から応答がありません。" "$RIG_WORK/list.txt"' 0.2 ||
  rig_fail "no message when the device stopped answering: $(grep -A3 'title="MorvelDT"' "$RIG_WORK/list.txt")"
echo "a device frozen in a capture: the message after $(faults_ms_since "$started") ms"
rig_inspect "$desktop" "$desktop_display" press MorvelDT 1 >/dev/null
rig_wait_exit code "$program" 40
echo "a device frozen in a capture: MorvelDT ended with $code after $(faults_ms_since "$started") ms"
[ "$code" = 0 ] || rig_fail "after its device froze MorvelDT ended with $code"
! grep -q 'Unhandled exception' "$RIG_WORK/stall.err" || rig_fail "MorvelDT crashed when its device froze"
expect_closing_write "after the frozen capture" "^\$"
