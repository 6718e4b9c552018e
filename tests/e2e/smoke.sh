#!/usr/bin/env bash
# The rig itself: its display admits only the clients given the run's authority file, no other
# user and no client without its cookie; the probe on a 240 × 320 × 16 device display logs the
# keys and clicks xdotool sends there and the text it pastes, the inspector and xdotool find its
# window by a Japanese title, its extra "shell" windows show or hide as asked and close alone,
# screenshots show its colours, and it ends cleanly when closed.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init smoke

title=プローブ
log=$RIG_WORK/probe.log
rig_display display 240x320x16 us
[ "$(stat -c %a "$XAUTHORITY")" = 600 ] || rig_fail "the run's X authority file has mode $(stat -c %a "$XAUTHORITY")"
xdpyinfo -display "$display" >/dev/null || rig_fail "the rig's own client was refused by its display"
! XAUTHORITY=/dev/null xdpyinfo -display "$display" >/dev/null 2>&1 || rig_fail "a client without the cookie got in"
if [ "$(id -u)" = 0 ]; then
  ! setpriv --reuid=65534 --regid=65534 --clear-groups xdpyinfo -display "$display" >/dev/null 2>&1 ||
    rig_fail "another user got in"
fi
rig_prefix prefix device
rig_start probe "$prefix" "$display" probe "$RIG_BIN/Probe.exe" --log "$(rig_winpath "$log")" \
  --title "$title" --window MorvelShell シェル visible --window HiddenShell 隠れ hidden
rig_wait_line "$RIG_WORK/probe.out" '^READY origin=0,0 size=240,320$'
rig_wait_window window "$display" "$title"

# Shift, a letter and a digit: virtual keys, scan codes and characters as a US keyboard gives them.
rig_xdo "$display" type --delay 20 'Wa1'
rig_xdo "$display" mousemove 200 300 click 1
rig_wait_line "$log" '^Probe LBUTTONUP 200,300$'
expected="Probe KEYDOWN vk=0x10 scan=0x2A flags=0x0000 repeat=1
Probe KEYDOWN vk=0x57 scan=0x11 flags=0x0000 repeat=1
Probe CHAR U+0057 'W'
Probe KEYDOWN vk=0x41 scan=0x1E flags=0x0000 repeat=1
Probe CHAR U+0061 'a'
Probe KEYDOWN vk=0x31 scan=0x02 flags=0x0000 repeat=1
Probe CHAR U+0031 '1'
Probe LBUTTONDOWN 200,300"
actual=$(grep -E '^Probe (KEYDOWN|CHAR|LBUTTONDOWN) ' "$log")
[ "$actual" = "$expected" ] || rig_fail "probe log differs:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"

# A Japanese text with a line break crosses the clipboard and comes out as one escaped line.
rig_inspect "$prefix" "$display" clipboard --set $'日本語 a\r\nb'
rig_inspect "$prefix" "$display" clipboard >"$RIG_WORK/clipboard.txt"
grep -qxF 'text "日本語 a\r\nb"' "$RIG_WORK/clipboard.txt" ||
  rig_fail "the inspector reads the clipboard as: $(cat "$RIG_WORK/clipboard.txt")"
rig_xdo "$display" key ctrl+v
rig_wait_line "$log" '^Probe PASTE '
grep -qxF 'Probe PASTE 日本語 a\r\nb' "$log" || rig_fail "paste logged as: $(grep PASTE "$log")"

rig_inspect "$prefix" "$display" list --all >"$RIG_WORK/list.txt"
for window in "Probe\" title=\"$title\" .* size=240x320 .* visible=1" \
  "MorvelShell\" title=\"シェル\" .* visible=1" "HiddenShell\" title=\"隠れ\" .* visible=0"; do
  grep -qE "^window .* class=\"$window\$" "$RIG_WORK/list.txt" ||
    rig_fail "the inspector does not list $window: $(cat "$RIG_WORK/list.txt")"
done
rig_inspect "$prefix" "$display" close シェル >/dev/null
rig_wait_line "$log" '^MorvelShell CLOSE$'
rig_wait_no_window "$display" シェル

# The top band is red, even on a 16-bit display.
rig_screenshot "$display" "$RIG_WORK/screen.png"
pixel=$(convert "$RIG_WORK/screen.png" -format '%w %h %[pixel:p{5,5}]' info:)
[ "$pixel" = "240 320 srgb(255,0,0)" ] || rig_fail "screenshot: size and top-left colour are $pixel"

rig_inspect "$prefix" "$display" close "$title" >/dev/null
rig_wait_exit code "$probe"
[ "$code" = 0 ] || rig_fail "the probe ended with $code after WM_CLOSE"
grep -q '^Probe CLOSE$' "$log" || rig_fail "the probe did not log its WM_CLOSE"
