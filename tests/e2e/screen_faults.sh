#!/usr/bin/env bash
# A capture when the desktop's GDI or clipboard fails, made to fail inside MorvelDT through the
# inspector's hook (rig/api_faults): a copy the clipboard refuses is freed; without a copy for the
# clipboard nothing is put there (no bitmap that nobody renders); a picture that cannot be made
# leaves the start-up picture in the window, not the picture before it.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init screen_faults

export RIG_FAULTS_LOG
RIG_FAULTS_LOG=$(rig_winpath "$RIG_WORK/faults.log")
faults_log=$RIG_WORK/faults.log
screen_start 240x320x16

# inject PROC — the fault PROC of ApiFaults.dll in the running MorvelDT, once it is in place.
inject() {
  local lines=0
  [ ! -f "$faults_log" ] || lines=$(wc -l <"$faults_log")
  rig_start watcher "$desktop" "$desktop_display" "faults-$1" "$RIG_BIN/Inspector.exe" hook MorvelDT \
    "$(rig_winpath "$RIG_BIN/ApiFaults.dll")" "$1"
  rig_wait_line "$RIG_WORK/faults-$1.out" '^hooked'
  # The hook runs with the next message sent to the window: a move of the mouse over it.
  local area
  screen_client area
  set -- $area
  rig_xdo "$desktop_display" mousemove $(($1 + 20)) $(($2 + 20)) mousemove $(($1 + 30)) $(($2 + 30))
  rig_wait 20 'tail -n +"$((lines + 1))" "$faults_log" 2>/dev/null | grep -q "^patched "' 0.1 ||
    rig_fail "the fault is not in place: $(cat "$faults_log" 2>/dev/null)"
  ! tail -n +"$((lines + 1))" "$faults_log" | grep '^not imported ' || rig_fail "MorvelDT does not import it"
}

# restart — a fresh MorvelDT, without the faults of the last one.
restart() {
  rig_inspect "$desktop" "$desktop_display" close MorvelDT >/dev/null
  rig_wait_exit code "$program" 20
  [ "$code" = 0 ] || rig_fail "MorvelDT ended with $code"
  rig_start program "$desktop" "$desktop_display" morveldt "$RIG_BIN/MorvelDT.exe"
  rig_wait_window main_window "$desktop_display" MorvelDT
}

rig_step "the clipboard refuses the copy"
inject RefuseClipboard
screen_capture_yes
screen_wait_client_size 240x320
rig_wait_line "$faults_log" '^freed refused ' 20

rig_step "no copy for the clipboard"
restart
rig_inspect "$desktop" "$desktop_display" clipboard --set 'before the capture' >/dev/null
inject FailCompatibleBitmap
screen_capture_yes
screen_wait_client_size 240x320
# The window shows the picture all the same.
rig_screenshot "$device_display" "$RIG_WORK/device.png"
rig_wait 20 'screen_shot_client "$RIG_WORK/window.png"; [ "$(compare -metric AE -fuzz 5% "$RIG_WORK/device.png" \
  "$RIG_WORK/window.png" null: 2>&1 || true)" = 0 ]' 0.1 || rig_fail "the window does not show the device's screen"
rig_inspect "$desktop" "$desktop_display" clipboard >"$RIG_WORK/clipboard.txt" || true
! grep -q '^format 2 ' "$RIG_WORK/clipboard.txt" || rig_fail "a bitmap nobody renders is on the clipboard: $(cat "$RIG_WORK/clipboard.txt")"
grep -qxF 'text "before the capture"' <(tr -d '\r' <"$RIG_WORK/clipboard.txt") ||
  rig_fail "the clipboard lost what it held: $(cat "$RIG_WORK/clipboard.txt")"

rig_step "no picture from the second capture"
restart
screen_shot_client "$RIG_WORK/startup.png"
convert "$RIG_WORK/startup.png" -crop 240x100+0+0 +repage "$RIG_WORK/startup-top.png"
screen_capture_yes
screen_check_picture first
inject FailDIBitmap
screen_capture_yes
screen_wait_no_box MorvelDT
# Same size, so no resize repaints: the window must still not show the first capture.
rig_wait 20 'screen_shot_client "$RIG_WORK/window.png" && convert "$RIG_WORK/window.png" -crop 240x100+0+0 +repage \
  "$RIG_WORK/window-top.png" && [ "$(compare -metric AE -fuzz 5% "$RIG_WORK/startup-top.png" \
  "$RIG_WORK/window-top.png" null: 2>&1 || true)" = 0 ]' 0.1 ||
  rig_fail "after a capture whose picture failed the window does not show the start-up picture"
