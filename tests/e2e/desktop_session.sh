#!/usr/bin/env bash
# MorvelDT with the device module in place: the main window (position, client size, style, the
# start-up banner, the trimmed system menu), a second copy that leaves at once, closing through
# the system menu (the device session ends, exit code 0) and the device disconnecting (the window
# closes by itself, exit code 0).
source "$(dirname "$0")/../../rig/lib.sh"
rig_init desktop_session

rig_display display 1024x768x24 jp
rig_prefix prefix desktop
rig_install_standin "$prefix" "$display"
rig_display device_display 240x320x16 us
rig_prefix device_prefix device
rig_start_devicehost host "$device_prefix" "$device_display"
host_log=$RIG_WORK/devicehost.out

# start_desktop NAME — MorvelDT runs with its window shown and its device session open.
start_desktop() {
  rig_start program "$prefix" "$display" "$1" "$RIG_BIN/MorvelDT.exe"
  rig_wait_window main "$display" MorvelDT 20
  rig_wait_line "$host_log" '^result [0-9]+ 0x00000000' 10
  session=$(sed -nE 's/^invoke ([0-9]+) MorvelKy MorvelKy24 8$/\1/p' "$host_log" | tail -n 1)
  [ -n "$session" ] || rig_fail "the host saw no invoke of MorvelKy24 with an 8-byte input block"
}

# The main window's line from the inspector.
main_window() {
  rig_inspect "$prefix" "$display" list | grep '^window .*class="MORVELKEY(DeskTopModule)"' || true
}

start_desktop first
window=$(main_window)
[[ $window =~ \ rect=100,50,.*\ client=([0-9]+),([0-9]+),([0-9]+),([0-9]+)\  ]] ||
  rig_fail "the main window is not at (100, 50): $window"
client_x=${BASH_REMATCH[1]} client_y=${BASH_REMATCH[2]}
((BASH_REMATCH[3] - client_x == 310 && BASH_REMATCH[4] - client_y == 100)) ||
  rig_fail "the client area is not 310 x 100: $window"
# Popup, dialog frame and system menu; no caption bar (WS_CAPTION would add WS_BORDER 0x00800000).
style=$(sed -E 's/.* style=(0x[0-9A-F]+) .*/\1/' <<<"$window")
(((style & ~(0x10000000 | 0x04000000)) == 0x80480000)) || rig_fail "main window style $style"
[[ $window =~ title=\"MorvelDT\" ]] || rig_fail "main window title: $window"

# The client area shows the start-up banner pixel for pixel.
rig_screenshot "$display" "$RIG_WORK/client.png" "310x100+$client_x+$client_y"
differing=$(compare -metric AE "$RIG_WORK/client.png" "$RIG_ROOT/desktop/resources/startup.bmp" null: 2>&1 || true)
[ "$differing" = 0 ] || rig_fail "the client area differs from the banner in $differing pixels (see $RIG_WORK/client.png)"

# A second copy ends at once with 0, opens no connection and leaves the first one alone.
connections=$(grep -c '^connection ' "$host_log")
rig_start second "$prefix" "$display" second "$RIG_BIN/MorvelDT.exe"
rig_wait_exit code "$second" 15
[ "$code" = 0 ] || rig_fail "the second copy ended with $code"
[ "$(grep -c '^connection ' "$host_log")" = "$connections" ] || rig_fail "the second copy reached the service"
[ "$(main_window)" = "$window" ] || rig_fail "the first window changed: $(main_window)"

# The system menu (Alt+Space) has lost Maximize and Size: their access keys (X, S) leave it open
# and the window as it was. Its Close (C) ends the session and the program.
system_menu_open() {
  rig_inspect "$prefix" "$display" list | grep -q '^window .*class="#32768"'
}
rig_xdo "$display" key --delay 0 alt+space
for key in x s; do
  rig_wait 10 system_menu_open 0.1 || rig_fail "the system menu did not open"
  rig_xdo "$display" key --delay 0 "$key"
done
system_menu_open || rig_fail "the system menu closed on X or S: it still has Maximize or Size"
[ "$(main_window)" = "$window" ] || rig_fail "X or S changed the window: $(main_window)"
rig_xdo "$display" key --delay 0 c
rig_wait_exit code "$program" 15
[ "$code" = 0 ] || rig_fail "closing from the system menu ended the program with $code"
rig_wait_line "$host_log" "^end $session\$" 10

# The device disconnects: the window closes by itself and the program ends with 0.
start_desktop again
rig_devicehost_say disconnect
rig_wait_no_window "$display" MorvelDT 15
rig_wait_exit code "$program" 15
[ "$code" = 0 ] || rig_fail "after the device disconnected the program ended with $code"
