# The connection service stand-in in the rig: rapi.dll installed into the desktop prefix, and
# DeviceHost.exe running in the device prefix with a FIFO on its standard input.

# rig_install_standin PREFIX [DISPLAY] — copies rapi.dll into the prefix's C:\windows\system32 and
# registers it with the 64-bit regsvr32. Pass the display the prefix's programs will use: the first
# Wine program of a prefix binds its desktop to the display it was started on.
rig_install_standin() {
  local prefix=$1 display=${2:-${DISPLAY:-}}
  cp "$RIG_BIN/rapi.dll" "$prefix/drive_c/windows/system32/rapi.dll"
  rig__wine_wait "$prefix" "$display" 60 install-standin "$RIG_WINE" regsvr32 /s \
    'C:\windows\system32\rapi.dll' >>"$RIG_WORK/install-standin.out" ||
    rig_fail "regsvr32 rapi.dll failed;" "$(rig_tail "$RIG_WORK/install-standin.err")"
}

# rig_start_devicehost VAR PREFIX DISPLAY [OPTION…] — starts DeviceHost.exe (on an ephemeral port
# unless --listen is given), waits for its READY line and exports MORVEL_LINK=127.0.0.1:PORT for
# the desktop programs started later; VAR := its PID. Its output is $RIG_WORK/devicehost.out.
rig_start_devicehost() {
  local var=$1 prefix=$2 display=$3 pid port
  shift 3
  local -a options=("$@")
  [[ " ${options[*]-} " == *" --listen "* ]] || options=(--listen 127.0.0.1:0 "${options[@]}")
  mkfifo "$RIG_WORK/devicehost.in"
  rig__start "$prefix" "$display" devicehost "$RIG_BIN/DeviceHost.exe" "${options[@]}"
  pid=$RIG__RESULT
  RIG_DEVICEHOST_INPUT=$RIG_INPUT
  rig_wait_line "$RIG_WORK/devicehost.out" '^READY [^ ]+:[0-9]+$' 30
  port=$(sed -n 's/^READY .*:\([0-9]*\)$/\1/p' "$RIG_WORK/devicehost.out" | head -n 1)
  export MORVEL_LINK=127.0.0.1:$port
  printf -v "$var" '%s' "$pid"
}

# rig_devicehost_say LINE — one line to the host's standard input: "disconnect" or "quit".
rig_devicehost_say() {
  printf '%s\n' "$1" >&"$RIG_DEVICEHOST_INPUT"
}
