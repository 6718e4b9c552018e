#!/usr/bin/env bash
# A failing step says what failed and why, on standard error and in the log: the step's name, the
# command, its exit code and the last lines of its output, also when the caller threw that output
# away; and the demo's tour, when Wine never starts, names its step and Wine's own message.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init rig_failure_report

# child COMMAND — child.sh LOG STEP, a script on the rig whose step ends with COMMAND under set -e.
child() {
  cat >"$RIG_WORK/child.sh" <<EOF
source "$RIG_ROOT/rig/lib.sh"
rig_init rig_failure_report-child
RIG_LOG=\$1
rig_display display 240x320x16 us
rig_prefix device device
rig_step "\$2"
$1
echo "still running after the failure"
EOF
}

# step | command | how the report names it | what the report must show of its output
cases=(
  'pressing a button of a box that is gone|rig_inspect "$device" "$display" press NoSuchBox 1 >/dev/null|rig_inspect "$device" "$display" press NoSuchBox 1|no visible window titled "NoSuchBox"'
  'clicking a window that is gone|rig_xdo "$display" windowactivate 0x123 >/dev/null 2>&1|rig_xdo "$display" windowactivate 0x123|reported an error'
)
for case in "${cases[@]}"; do
  IFS='|' read -r step command function output <<<"$case"
  log=$RIG_WORK/child.log
  rm -f "$log"
  child "$command"
  code=0
  bash "$RIG_WORK/child.sh" "$log" "$step" >"$RIG_WORK/child.out" 2>"$RIG_WORK/child.err" || code=$?
  [ "$code" = 1 ] || rig_fail "$step: the script ended with $code: $(cat "$RIG_WORK/child.err")"
  ! grep -q 'still running' "$RIG_WORK/child.out" || rig_fail "$step: the script went on"
  for where in "$RIG_WORK/child.err" "$log"; do
    for said in "FAIL (rig_failure_report-child, step: $step): a command failed" \
      "  in the script: child.sh:7: $function" "  exit code: 1" "$output"; do
      grep -qF -- "$said" "$where" || rig_fail "$step: $where lacks \"$said\": $(cat "$where")"
    done
  done
done

# The tour, with a stand-in for Wine whose every start fails as Wine's does when its address space
# is taken.
export RIG_TEST_WINE=$RIG_WORK/wine-stand-in
printf '%s\n' '#!/bin/sh' 'echo "wine: failed to map the shared user data: c0000018" >&2' \
  'echo "wine: could not load kernel32.dll, status c0000018" >&2' 'exit 1' >"$RIG_TEST_WINE"
chmod +x "$RIG_TEST_WINE"
out=$RIG_WORK/out
code=0
env -u DISPLAY "$RIG_ROOT/scripts/demo" --no-build --out "$out" >"$RIG_WORK/demo.txt" 2>&1 || code=$?
[ "$code" != 0 ] || rig_fail "the tour passed although Wine never started"
step="making the Wine prefixes (once per build tree) and installing the service stand-in"
for where in "$RIG_WORK/demo.txt" "$out/demo.log"; do
  for said in "3 times: wine: failed to map the shared user data: c0000018" \
    "FAIL (demo-run, step: $step): regsvr32 rapi.dll failed" "FAILED (exit code 1, step: $step)"; do
    grep -qF -- "$said" "$where" || rig_fail "the tour's $where lacks \"$said\": $(cat "$where")"
  done
done
