#!/usr/bin/env bash
# scripts/demo with a display, on a desktop that has a window manager (openbox), used as a person
# would: MorvelDT's window (no caption bar) and the device's window both show and do not overlap;
# keys typed into MorvelDT after a click on it reach Notepad on the device, also after a click on
# the device's window; closing the device's window through the window manager ends everything the
# demo started.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init demo_desktop

rig_step "a desktop with a window manager"
rig_display display 1024x768x24 jp
DISPLAY=$display openbox --sm-disable >"$RIG_WORK/openbox.log" 2>&1 &
rig_record $! prog openbox
rig_wait 20 'xprop -display "$display" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' 0.1 ||
  rig_fail "openbox did not start: $(cat "$RIG_WORK/openbox.log")"

rig_step "the demo with a display"
DISPLAY=$display "$RIG_ROOT/scripts/demo" --no-build >"$RIG_WORK/demo.txt" 2>&1 &
demo=$!
rig_record "$demo" job demo
rig_wait_line "$RIG_WORK/demo.txt" 'MorvelDT is connected to the device|FAILED|FAIL \(' 180
grep -q 'MorvelDT is connected' "$RIG_WORK/demo.txt" || rig_fail "the demo did not start: $(cat "$RIG_WORK/demo.txt")"
demo_work=$RIG_BUILD/e2e/demo-run
desktop=$RIG_BUILD/prefixes/desktop
device=$RIG_BUILD/prefixes/device
# The device's screen is the X server the demo started last; it admits only the demo's clients.
device_display=$(cat "$(ls "$demo_work"/xvfb*.display | sort -V | tail -n 1)")
[ "$(stat -c %a "$demo_work/xauthority")" = 600 ] || rig_fail "the demo's X authority file is not 0600"
! xdpyinfo -display "$device_display" >/dev/null 2>&1 || rig_fail "the device's screen admits a client without its cookie"
rig_share_display "$device_display" "$demo_work/xauthority"
rig_wait_window main "$display" MorvelDT 30
rig_wait_window screen "$display" "Morvel device (Palm PC)" 30
rig_screenshot "$display" "$RIG_WORK/1-start.png"

rig_step "both windows show, side by side, MorvelDT without a caption bar"
# outer VAR WINDOW — VAR := "L T R B" of the window with the frame the window manager gave it.
outer() {
  local id=$2 x y w h left=0 right=0 top=0 bottom=0 extents
  eval "$(xwininfo -display "$display" -id "$id" | sed -nE \
    -e 's/^ *Absolute upper-left X: *(-?[0-9]+)/x=\1/p' -e 's/^ *Absolute upper-left Y: *(-?[0-9]+)/y=\1/p' \
    -e 's/^ *Width: *([0-9]+)/w=\1/p' -e 's/^ *Height: *([0-9]+)/h=\1/p')"
  xwininfo -display "$display" -id "$id" | grep -q 'Map State: IsViewable' || rig_fail "window $id is not viewable"
  extents=$(xprop -display "$display" -id "$id" _NET_FRAME_EXTENTS | sed -nE 's/.* = ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)$/\1 \2 \3 \4/p')
  [ -z "$extents" ] || read -r left right top bottom <<<"$extents"
  printf -v "$1" '%s' "$((x - left)) $((y - top)) $((x + w + right)) $((y + h + bottom)) $top"
}
outer main_box "$main"
outer screen_box "$screen"
read -r ml mt mr mb mtop <<<"$main_box"
read -r sl st sr sb _ <<<"$screen_box"
echo "MorvelDT $ml,$mt-$mr,$mb (frame top $mtop); the device $sl,$st-$sr,$sb"
for box in "$main_box" "$screen_box"; do
  set -- $box
  (($1 >= 0 && $2 >= 0 && $3 <= 1024 && $4 <= 768)) || rig_fail "a window lies off the screen: $box"
done
((mr <= sl || sr <= ml || mb <= st || sb <= mt)) || rig_fail "the windows overlap: MorvelDT $main_box, the device $screen_box"
((mtop < 5)) || rig_fail "the window manager gave MorvelDT a title bar ($mtop pixels)"
style=$(rig_inspect "$desktop" "$display" list | sed -nE 's/.*class="MORVELKEY\(DeskTopModule\)".* style=(0x[0-9A-F]+) .*/\1/p')
[ -n "$style" ] || rig_fail "the inspector does not see MorvelDT's window"
(((style & 0x00C00000) != 0x00C00000)) || rig_fail "MorvelDT's window has a caption (style $style)"

rig_step "keys typed into MorvelDT reach Notepad on the device"
# click_on WINDOW — a left click in the middle of the window, as a person's.
click_on() {
  local x y w h
  eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr 'A-Z' 'a-z' |
    sed 's/^width/w/;s/^height/h/')"
  rig_xdo "$display" mousemove $((x + w / 2)) $((y + h / 2)) click 1
}
# editor_holds TEXT — waits until Notepad's text on the device holds TEXT.
editor_holds() {
  local want=$1 title text
  title=$(rig_inspect "$device" "$device_display" list | sed -nE 's/.*class="Notepad" title="([^"]*)".*/\1/p')
  rig_wait 30 'text=$(rig_inspect "$device" "$device_display" gettext "$title" 0) && [[ $text == *"$want"* ]]' 0.2 ||
    rig_fail "Notepad does not show \"$want\": ${text:-no text}"
}
click_on "$main"
rig_xdo "$display" type --delay 40 "typed into MorvelDT"
rig_xdo "$display" key --delay 0 Return
editor_holds "typed into MorvelDT"
rig_screenshot "$display" "$RIG_WORK/2-typed.png"

rig_step "after a click on the device's window, a click on MorvelDT gives it the keys again"
click_on "$screen"
click_on "$main"
# F2 is MorvelDT's own key: had the device's window kept the keyboard, it would go to Notepad.
rig_xdo "$display" key --delay 0 F2
rig_wait_window dialog "$display" 高速モード 20
rig_screenshot "$display" "$RIG_WORK/3-highspeed.png"
rig_inspect "$desktop" "$display" press 高速モード 2 >>"$RIG_WORK/steps.out"
rig_wait_no_window "$display" 高速モード

rig_step "closing the device's window through the window manager ends the demo"
DISPLAY=$display wmctrl -i -c "$(printf '0x%x' "$screen")"
rig_wait_exit code "$demo" 60
[ "$code" = 0 ] || rig_fail "the demo ended with $code: $(tail -n 20 "$RIG_WORK/demo.txt")"
grep -q "the device's window was closed; stopping everything" "$RIG_WORK/demo.txt" ||
  rig_fail "the demo did not say why it stopped: $(tail -n 5 "$RIG_WORK/demo.txt")"
while read -r pid start kind name; do
  ! rig_alive "$pid" "$start" || rig_fail "the demo's $kind $name (PID $pid) still runs"
done <"$demo_work/pids"
for prefix in "$desktop" "$device"; do
  left=$(grep -lzxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null || true)
  [ -z "$left" ] || rig_fail "programs of $prefix still run after the demo: $left"
done
