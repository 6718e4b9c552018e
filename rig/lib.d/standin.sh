# The connection service stand-in in the rig: rapi.dll installed into the desktop prefix, and
# DeviceHost.exe running in the device prefix with a FIFO on its standard input.

# rig_link_key — the pairing key that both halves of the stand-in hold: made once per run as
# $RIG_WORK/link.key (64 hex digits from the system's random source, readable by its owner only),
# and handed to the desktop programs started later through MORVEL_LINK_KEY. Sets RIG_LINK_KEY.
# The desktop half talks only to a host that proves the key, yet a program on the default port would
# still keep the tests from their own host: until a device host has taken a port of the system's
# choosing (rig_start_devicehost), MORVEL_LINK names port 1, where no other user can listen.
rig_link_key() {
  RIG_LINK_KEY=$RIG_WORK/link.key
  if [ ! -s "$RIG_LINK_KEY" ]; then
    (umask 077 && od -An -tx1 -N32 /dev/urandom | tr -d ' \n' >"$RIG_LINK_KEY" && echo >>"$RIG_LINK_KEY") ||
      rig_fail "cannot make the pairing key $RIG_LINK_KEY"
  fi
  MORVEL_LINK_KEY=$(rig_winpath "$RIG_LINK_KEY")
  export MORVEL_LINK_KEY MORVEL_LINK=${MORVEL_LINK:-127.0.0.1:1}
}

# rig_device_modules — $RIG_WORK/modules, the device host's module folder: copies of the device
# modules in $RIG_BIN (MorvelKy.dll, and the tests' LinkEcho.dll where built) and nothing else, so
# no request can reach rapi.dll or a program beside them. Sets RIG_MODULES.
rig_device_modules() {
  local module
  RIG_MODULES=$RIG_WORK/modules
  mkdir -p "$RIG_MODULES"
  for module in MorvelKy.dll LinkEcho.dll; do
    [ ! -f "$RIG_BIN/$module" ] || cp "$RIG_BIN/$module" "$RIG_MODULES/"
  done
}

# rig_install_standin PREFIX [DISPLAY] — copies rapi.dll into the prefix's C:\windows\system32 and
# registers it with the 64-bit regsvr32. Pass the display the prefix's programs will use: the first
# Wine program of a prefix binds its desktop to the display it was started on. The desktop
# programs started later get the pairing key (rig_link_key).
rig_install_standin() {
  local prefix=$1 display=${2:-${DISPLAY:-}}
  rig_link_key
  cp "$RIG_BIN/rapi.dll" "$prefix/drive_c/windows/system32/rapi.dll"
  rig_run "$prefix" "$display" regsvr32 /s 'C:\windows\system32\rapi.dll' >>"$RIG_WORK/install-standin.out" ||
    rig_fail "regsvr32 rapi.dll failed;" "$(rig_tail "$RIG_WORK/run.err")"
}

# rig_sides DEVICE_GEOMETRY DESKTOP_GEOMETRY [DESKTOP_KEYMAP] — both sides, the one way the tests,
# the benchmarks and the demo bring them up: the device's display (e.g. 240x320x16, US keymap) and
# the desktop's (keymap us or jp), or the displays given by name (:N), both prefixes, and the stand-in
# installed on the desktop. No device host: rig_start_devicehost starts one, on the cable RIG_CABLE
# names. Sets device_display, desktop_display, device and desktop (prefixes), and the same as
# DEVICE_DISPLAY, DESKTOP_DISPLAY, DEVICE_PREFIX and DESKTOP_PREFIX.
rig_sides() {
  local geometry='^[0-9]+x[0-9]+x[0-9]+$'
  if [[ $1 =~ $geometry ]]; then rig_display device_display "$1" us; else device_display=$1; fi
  if [[ $2 =~ $geometry ]]; then rig_display desktop_display "$2" "${3:-us}"; else desktop_display=$2; fi
  rig_prefix device device
  rig_prefix desktop desktop
  rig_install_standin "$desktop" "$desktop_display"
  DEVICE_DISPLAY=$device_display DESKTOP_DISPLAY=$desktop_display DEVICE_PREFIX=$device DESKTOP_PREFIX=$desktop
}

# rig_link_sides — the two sides of the link tests (rig_sides 240x320x16), and client, a copy of
# LinkClient.exe in a folder of its own, so that it finds the installed rapi.dll rather than the
# build's.
rig_link_sides() {
  rig_sides 240x320x16 640x480x24
  cp "$RIG_BIN/LinkClient.exe" "$RIG_WORK/"
  client=$RIG_WORK/LinkClient.exe
}

# rig_start_devicehost VAR PREFIX DISPLAY [OPTION…] — starts DeviceHost.exe (on an ephemeral port
# unless --listen is given, with the device modules of rig_device_modules unless --modules is, on
# the cable RIG_CABLE names when it is set, and with the pairing key of rig_link_key), waits for
# its READY line and exports
# MORVEL_LINK=127.0.0.1:PORT for the desktop programs started later; VAR := its PID. Its output
# is $RIG_WORK/devicehost.out.
rig_start_devicehost() {
  local var=$1 prefix=$2 display=$3 pid port
  shift 3
  local -a options=("$@")
  [[ " ${options[*]-} " == *" --listen "* ]] || options=(--listen 127.0.0.1:0 "${options[@]}")
  if [[ " ${options[*]} " != *" --modules "* ]]; then
    rig_device_modules
    options+=(--modules "$(rig_winpath "$RIG_MODULES")")
  fi
  [ -z "${RIG_CABLE:-}" ] || options+=(--cable "$RIG_CABLE")
  rig_link_key
  options+=(--key-file "$MORVEL_LINK_KEY")
  mkfifo "$RIG_WORK/devicehost.in"
  rig_start pid "$prefix" "$display" devicehost "$RIG_BIN/DeviceHost.exe" "${options[@]}"
  RIG_DEVICEHOST_INPUT=$RIG_INPUT
  rig_wait_line "$RIG_WORK/devicehost.out" '^READY [^ ]+:[0-9]+$' 30
  port=$(sed -n 's/^READY .*:\([0-9]*\)$/\1/p' "$RIG_WORK/devicehost.out" | head -n 1)
  read -r RIG_CABLE_RATE RIG_CABLE_DELAY_MS < <(sed -nE 's|^cable ([0-9]+) bytes/s, ([0-9]+) ms one way$|\1 \2|p' \
    "$RIG_WORK/devicehost.out" | head -n 1) || true
  export MORVEL_LINK=127.0.0.1:$port
  printf -v "$var" '%s' "$pid"
}

# rig_cable_picture GEOMETRY — "FLOOR_MS PICTURE_MS" for one picture of a WxHxD screen over the
# cable of the last device host started (rig_start_devicehost reads its rate and delay from the
# host): its bytes at the cable's rate alone, and with the cable's round trip for each chunk's
# acknowledgement and a few milliseconds of Wine's own for each. "0 0" without a cable.
rig_cable_picture() {
  awk -v g="$1" -v rate="${RIG_CABLE_RATE:-0}" -v delay="${RIG_CABLE_DELAY_MS:-0}" -v header="$PROTOCOL_BYTES_CaptureHeader" \
    -v chunk="$PROTOCOL_BYTES_CaptureChunk" -v ack="$PROTOCOL_BYTES_ChunkAck" 'BEGIN {
    if (rate == 0) { print "0 0"; exit }
    split(g, s, "x"); bytes = header + s[1] * s[2] * s[3] / 8; chunks = int((bytes - header + chunk - 1) / chunk)
    floor = bytes * 1000 / rate
    printf "%.0f %.0f\n", floor, floor + chunks * (2 * delay + 2 * ack * 1000 / rate + 5) }'
}

# rig_cable_wait GEOMETRY — RIG_WAIT_EXTRA := the seconds of three pictures of a WxHxD screen over
# the cable (rig_cable_picture), which every wait of the rig then allows beyond its own: a live
# view can have a picture in transfer when the next one is wanted. Nothing without a cable.
rig_cable_wait() {
  local floor picture
  read -r floor picture < <(rig_cable_picture "$1")
  export RIG_WAIT_EXTRA=$(((3 * picture + 999) / 1000))
}

# rig_devicehost_say LINE — one line to the host's standard input: "disconnect" or "quit".
rig_devicehost_say() {
  printf '%s\n' "$1" >&"$RIG_DEVICEHOST_INPUT"
}
