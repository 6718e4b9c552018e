#!/usr/bin/env bash
# A device module that offers frames and then answers the frame command with a capture: MorvelDT
# says the module is not of its version, then closes as for a lost connection (exit code 0).
source "$(dirname "$0")/../../rig/lib.sh"
rig_init live_answer_wrong

MODULE_TEXT='CE機側のMorvelKy.DLLがｲﾝｽﾄｰﾙされていないか、ﾊﾞｰｼﾞｮﾝが違います。'
screen_live_fake_frames wrong
rig_wait 20 'screen_list && grep -qF "text=\"$MODULE_TEXT\"" "$RIG_WORK/list.txt"' 0.1 ||
  rig_fail "no message for the module's wrong answer; MorvelDT $(kill -0 "$program" 2>/dev/null && echo runs || echo ended)"
rig_inspect "$desktop" "$desktop_display" press MorvelDT 1 >/dev/null
rig_wait_exit code "$program" 20
[ "$code" = 0 ] || rig_fail "MorvelDT ended with $code"
