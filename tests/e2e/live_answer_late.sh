#!/usr/bin/env bash
# A device module whose capability export takes 20 s to answer, as a module or link that hangs:
# mouse mode waits for it at most 3 s, then refreshes with captures; the window answers the person
# meanwhile (the mouse-mode dialog ends long before the answer), and a second mouse mode does not
# ask again while the first call is out.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init live_answer_late

DIALOG='ﾏｳｽｲﾍﾞﾝﾄ送信中'
screen_live_fake_frames late
screen_wait_box "$DIALOG"
entered=$SECONDS
# Captures come once the call's deadline has passed, long before its answer.
rig_wait_line "$RIG_WORK/devicehost.out" '^capture 2 acks=81' 12
echo "the first refresh $((SECONDS - entered)) s after mouse mode began"
((SECONDS - entered < 12)) || rig_fail "live view waited for the capability call's answer"

# The window answers: mouse mode ends at the press of its button.
rig_inspect "$desktop" "$desktop_display" press "$DIALOG" 1 >/dev/null
pressed=$SECONDS
screen_wait_no_box "$DIALOG"
((SECONDS - pressed < 10)) || rig_fail "the mouse-mode dialog took $((SECONDS - pressed)) s to end"

# A second mouse mode, the first call still out: captures at once, and no second call.
captured=$(grep -c '^capture ' "$RIG_WORK/devicehost.out")
screen_open_menu 10 10
screen_choose 0
screen_wait_box "$DIALOG"
rig_wait_line "$RIG_WORK/devicehost.out" "^capture $((captured + 1)) acks=81" 10
[ "$(grep -c 'block invoke [0-9]* MorvelKy MorvelKyCapabilities' "$RIG_WORK/devicehost.out")" = 1 ] ||
  rig_fail "MorvelDT asked again while its first call was out: $(grep MorvelKyCapabilities "$RIG_WORK/devicehost.out")"
