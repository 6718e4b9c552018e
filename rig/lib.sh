# The end-to-end rig: X displays, Wine prefixes and Windows programs for tests in real windows.
# A test sources this file and calls rig_init first; every process the rig starts is recorded with
# its PID (in $RIG_WORK/pids, "PID STARTTIME KIND NAME") and ended by that PID when the test exits,
# fails or is killed.
# Functions that return a value through a variable whose name the caller passes (rig_display,
# rig_window_display, rig_prefix, rig_start, rig_wait_window, rig_wait_exit) must not run inside
# $( … ); rig_run and rig_inspect print, and may.
# Per program NAME: $RIG_WORK/NAME.out and NAME.err; rig_run appends every stderr to run.err.
# Every wait, here and in the tests, is rig_wait (a condition polled against a deadline that allows
# for a slow cable); both sides come up through rig_sides (rig/lib.d/standin.sh), and every
# rig/lib.d/*.sh is sourced by rig_init.
# Beside the shared contract: a FIFO $RIG_WORK/NAME.in made before rig_start becomes the
# program's standard input; rig_numlock_on, rig_keypad and RIG_KEY_RIGHT_* for keys xdotool
# cannot name; WINEDLLOVERRIDES keeps Mono and Gecko off unless a test sets it; rig_window_display
# for a display that a person watches in a window (Xephyr); RIG_LOCALE=en_US.UTF-8 for a run under
# a Western code page (rig__choose_locale).
# Every X server the rig starts admits only clients that hold its cookie: the run's authority file
# $RIG_XAUTHORITY (exported as XAUTHORITY, so the clients a test starts itself have it too) holds
# one for each; the rig's own clients of a display it did not start (a person's DISPLAY) keep the
# person's authority, $RIG_PERSON_XAUTHORITY.
# A test or script that dies says where: rig_step names the step, and every command that ends it
# under set -e is reported with the step, the command, its exit code and the last lines of the last
# program the rig ran (rig__on_error); rig_fail says the same for a failed check. RIG_LOG, when
# set, gets a copy of these reports. Wine's transient start-up failures (rig__wine_start_failure)
# are retried where the rig starts Wine: prefixes, programs and foreground commands.

RIG_WINE=/usr/lib/wine/wine64
RIG_WINESERVER=/usr/lib/wine/wineserver64

# ---------------------------------------------------------------------------------------------
# Start, failure and teardown

rig_init() {
  set -euo pipefail
  RIG_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  RIG_BUILD=$RIG_ROOT/build
  RIG_BIN=$RIG_BUILD/win64/bin
  # PROTOCOL_BYTES_<Record>: the sizes that scripts count bytes with, made by the build from
  # protocol/records.h (rig/CMakeLists.txt).
  [ -f "$RIG_BIN/protocol_sizes.sh" ] || { echo "rig: no $RIG_BIN/protocol_sizes.sh: build win64 first" >&2; exit 2; }
  source "$RIG_BIN/protocol_sizes.sh"
  rig__choose_locale
  RIG_NAME=$1$RIG_LOCALE_SUFFIX
  RIG_WORK=$RIG_BUILD/e2e/$RIG_NAME
  rm -rf "$RIG_WORK"
  mkdir -p "$RIG_WORK"
  : >"$RIG_WORK/pids"
  RIG_PREFIXES=()
  # Wine's "fixme" lines drown the errors a failing test needs to show.
  export WINEDEBUG=${WINEDEBUG:-fixme-all}
  # No Mono or Gecko: their installers would ask questions nobody answers.
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
  # The X servers of this run admit only the clients given its authority file (rig__xserver);
  # a display of the person's own keeps the person's.
  RIG_PERSON_XAUTHORITY=${XAUTHORITY:-${HOME:-}/.Xauthority}
  RIG_XAUTHORITY=$RIG_WORK/xauthority
  RIG__XDISPLAYS=
  (umask 077 && : >"$RIG_XAUTHORITY")
  export XAUTHORITY=$RIG_XAUTHORITY
  RIG_STEP=
  # errtrace: the report also names commands that fail inside functions.
  set -E
  trap 'rig__on_error $? "$BASH_COMMAND" "$LINENO"' ERR
  trap rig_teardown EXIT
  # Leaving through exit runs the EXIT trap, so a killed test still tears down.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  local ext
  for ext in "$RIG_ROOT"/rig/lib.d/*.sh; do
    [ -e "$ext" ] && source "$ext"
  done
  return 0
}

# Wine takes its code page from the locale. Tests run under ja_JP.UTF-8 (code page 932), a
# Japanese Windows; RIG_LOCALE=en_US.UTF-8 runs them as on a Western one (code page 1252). Each
# locale has prefixes of its own, made and checked under it, and its own work folders
# (NAME@en_US). Sets RIG_LOCALE, RIG_LOCALE_SUFFIX, RIG_PREFIX_ROOT and RIG_LOCALE_ACP.
rig__choose_locale() {
  RIG_LOCALE=${RIG_LOCALE:-ja_JP.UTF-8}
  case $RIG_LOCALE in
    ja_JP.UTF-8) RIG_LOCALE_ACP=932 RIG_LOCALE_SUFFIX= ;;
    en_US.UTF-8) RIG_LOCALE_ACP=1252 RIG_LOCALE_SUFFIX=@en_US ;;
    *) echo "rig: RIG_LOCALE must be ja_JP.UTF-8 or en_US.UTF-8, not $RIG_LOCALE" >&2; exit 2 ;;
  esac
  RIG_PREFIX_ROOT=$RIG_BUILD/prefixes${RIG_LOCALE_SUFFIX/@/-}
  export LANG=$RIG_LOCALE
  unset LC_ALL LC_CTYPE LC_MESSAGES
}

rig_fail() {
  rig_say "FAIL ($RIG_NAME${RIG_STEP:+, step: $RIG_STEP}): $*"
  exit 1
}

# rig_say LINE… — to standard error, and to $RIG_LOG when a script keeps a log.
rig_say() {
  printf '%s\n' "$@" >&2
  [ -z "${RIG_LOG:-}" ] || printf '%s\n' "$@" >>"$RIG_LOG"
  return 0
}

# rig_tail FILE — the file's last lines, to go with a failure report.
rig_tail() {
  echo "last lines of $1:"
  tail -n 12 "$1" 2>/dev/null | sed 's/^/    /'
}

# rig_step NAME — the step that follows, named in every failure report until the next one.
rig_step() {
  RIG_STEP=$1
}

# rig__note_program CODE COMMAND OUTPUT… — what the last program the rig ran did: its command,
# exit code and the last lines of its output, for a failure report.
rig__note_program() {
  local code=$1 command=$2
  shift 2
  { echo "$command"; echo "$code"; cat "$@" 2>/dev/null | tail -n 12; } >"$RIG_WORK/last-program.txt"
}

# The ERR trap: a command that ends the script under set -e (not one whose failure is tested, nor
# one inside $( … ), whose assignment then fails in turn).
rig__on_error() {
  local code=$1 command=$2 line=$3 i where= file script=
  [[ $- == *e* ]] || return 0
  # A function that returned a failure: the command is the call, on the line where it failed.
  [[ $command != return* ]] || command=$(sed -n "${line}{s/^ *//;p}" "${BASH_SOURCE[1]}" 2>/dev/null)
  for ((i = 1; i < ${#FUNCNAME[@]}; i++)); do
    file=${BASH_SOURCE[i]}
    line=${BASH_LINENO[i - 1]}
    where+="${where:+ <- }${FUNCNAME[i]} (${file##*/}:$line)"
    # The line of the script itself, outside the rig's helpers: what the step asked for.
    [ -n "$script" ] || [[ $file == */rig/* || $file == */tests/e2e/lib/* ]] ||
      script="${file##*/}:$line: $(sed -n "${line}{s/^ *//;p}" "$file" 2>/dev/null)"
  done
  local -a report=("FAIL ($RIG_NAME${RIG_STEP:+, step: $RIG_STEP}): a command failed"
    "  command: $command" "  exit code: $code" "  at: $where")
  [ -z "$script" ] || report+=("  in the script: $script")
  if [ -f "$RIG_WORK/last-program.txt" ]; then
    local -a last
    mapfile -t last <"$RIG_WORK/last-program.txt"
    report+=("  the last program the rig ran: ${last[0]} (exit code ${last[1]})")
    local -a output=("${last[@]:2}")
    ((${#output[@]} == 0)) || report+=("  its last lines of output:" "${output[@]/#/    }")
  fi
  rig_say "${report[@]}"
}

# The start time from /proc tells a recorded process from a later one that reuses its PID.
rig__starttime() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  set -- $stat
  echo "${20}"
}

# rig_record PID KIND NAME — a process the teardown ends by its PID; KIND orders teardown: job,
# prog, server, xvfb.
rig_record() {
  local start
  start=$(rig__starttime "$1") || start=0
  echo "$1 $start $2 $3" >>"$RIG_WORK/pids"
}

# rig_alive PID [STARTTIME] — true while the process lives (a zombie counts as ended) and is the one
# that was recorded.
rig_alive() {
  local pid=$1 start=${2:-} stat
  read -r stat 2>/dev/null <"/proc/$pid/stat" || return 1
  stat=${stat##*) }
  set -- $stat
  [ "$1" != Z ] || return 1
  [ -z "$start" ] || [ "$start" = 0 ] || [ "${20}" = "$start" ]
}

# Ends the given "PID START" pairs: TERM, up to 3 s of grace, then KILL.
rig__end() {
  local pid start i
  local -a live=()
  while read -r pid start; do
    rig_alive "$pid" "$start" && kill -TERM "$pid" 2>/dev/null && live+=("$pid $start")
  done
  for ((i = 0; i < 60; i++)); do
    local -a still=()
    for pid in "${live[@]}"; do rig_alive $pid && still+=("$pid"); done
    ((${#still[@]})) || break
    live=("${still[@]}")
    sleep 0.05
  done
  for pid in "${live[@]}"; do
    set -- $pid
    rig_alive "$1" "$2" && kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null || true
  done
  return 0
}

# Processes left in one of our prefixes after its wineserver went (services.exe, explorer.exe and
# the like, which Wine starts on its own): found by the WINEPREFIX in their environment.
rig__prefix_strays() {
  local prefix env pid
  for prefix in "${RIG_PREFIXES[@]}"; do
    for env in $(grep -lzxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null); do
      pid=${env#/proc/}
      pid=${pid%/environ}
      [ "$pid" = $$ ] || echo "$pid"
    done
  done | sort -u
}

# rig_teardown — the EXIT trap: ends every recorded process, then the prefixes' strays and the X
# servers, and exits with the script's code.
rig_teardown() {
  local code=$? kind pid
  # A second signal must not cut the teardown short.
  trap - EXIT
  trap '' INT TERM
  set +e
  [ -f "${RIG_WORK:-}/pids" ] || exit "$code"
  for kind in job prog server; do
    awk -v k="$kind" '$3 == k { print $1, $2 }' "$RIG_WORK/pids" | tac | rig__end
  done
  for pid in $(rig__prefix_strays); do rig_record "$pid" stray wine; done
  awk '$3 == "stray" { print $1, $2 }' "$RIG_WORK/pids" | rig__end
  awk '$3 == "xvfb" { print $1, $2 }' "$RIG_WORK/pids" | rig__end
  exit "$code"
}

# ---------------------------------------------------------------------------------------------
# Waiting (polls with a deadline; never a fixed sleep)

# rig__deadline SECONDS — sets RIG__UNTIL, the moment a wait gives up (in microseconds), with the
# RIG_WAIT_EXTRA seconds that a slow cable needs on top (rig_cable_wait).
rig__deadline() { RIG__UNTIL=$((${EPOCHREALTIME/./} + (${1%.*} + ${RIG_WAIT_EXTRA:-0}) * 1000000)); }
rig__expired() { ((${EPOCHREALTIME/./} >= RIG__UNTIL)); }

# rig_wait SECONDS CONDITION [POLL] — the one wait: runs the shell code CONDITION (in the caller's
# variables) every POLL seconds (0.05) until it succeeds, or fails once SECONDS have passed, plus
# RIG_WAIT_EXTRA (a slow cable's). The caller says what failed: rig_wait 20 '…' || rig_fail "…".
# CONDITION must not use $1…: they are rig_wait's own.
rig_wait() {
  local RIG__UNTIL  # each wait keeps its own deadline, whatever its condition calls
  rig__deadline "$1"
  until eval "$2"; do
    rig__expired && return 1
    sleep "${3:-0.05}"
  done
}

rig_wait_line() {
  local file=$1 regex=$2 seconds=${3:-20}
  rig_wait "$seconds" '[ -f "$file" ] && grep -qE -- "$regex" "$file"' && return
  echo "--- tail of $file:" >&2
  tail -n 20 "$file" >&2 2>/dev/null
  rig_fail "no line matching /$regex/ in $file within $seconds s"
}

# rig_wait_exit VAR PID [SECONDS] — the process must be a child of this shell (rig_start).
# (Its locals are RIG__ names, which no caller's VAR is.)
rig_wait_exit() {
  local RIG__PID=$2 RIG__SECONDS=${3:-20} RIG__CODE=0
  rig_wait "$RIG__SECONDS" '! rig_alive "$RIG__PID"' || rig_fail "process $RIG__PID still runs after $RIG__SECONDS s"
  wait "$RIG__PID" || RIG__CODE=$?
  printf -v "$1" '%s' "$RIG__CODE"
}

rig_stop() {
  local pid=$1
  echo "$pid $(rig__starttime "$pid" || echo 0)" | rig__end
  wait "$pid" 2>/dev/null || true
}

# ---------------------------------------------------------------------------------------------
# Displays

# rig__xserver KEYMAP SERVER ARGS… — starts an X server that picks a free display number itself
# (-displayfd), so servers started side by side never race for one; RIG__RESULT := ":N". It admits
# only clients that hold its cookie: a fresh one in an authority file of its own (-auth), added to
# the run's $RIG_XAUTHORITY (mode 0600, made with xauth) for every client of ours.
rig__xserver() {
  local keymap=$1 n fifo number cookie auth
  shift
  n=$(grep -c ' xvfb ' "$RIG_WORK/pids" || true)
  fifo=$RIG_WORK/xvfb$n.fifo
  auth=$RIG_WORK/xvfb$n.auth
  mkfifo "$fifo"
  cookie=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
  # The server takes every cookie its file holds, whatever display the entry names.
  (umask 077 && : >"$auth" && xauth -q -f "$auth" add :0 . "$cookie") || rig_fail "cannot make the X authority file $auth"
  # -noreset: otherwise the server resets when setxkbmap, its last client, disconnects, and
  # the keymap is lost. A server that shows itself in a window (Xephyr) is a client of the
  # person's display, with the person's authority.
  XAUTHORITY=$RIG_PERSON_XAUTHORITY "$@" -auth "$auth" -displayfd 3 -noreset -nolisten tcp 3>"$fifo" \
    >"$RIG_WORK/xvfb$n.log" 2>&1 &
  rig_record $! xvfb "xvfb$n"
  read -r -t 10 number <"$fifo" || rig_fail "$1 did not start;" "$(rig_tail "$RIG_WORK/xvfb$n.log")"
  rm -f "$fifo"
  RIG__RESULT=:$number
  (umask 077 && xauth -q -f "$RIG_XAUTHORITY" add "$RIG__RESULT" . "$cookie") ||
    rig_fail "cannot add $RIG__RESULT to the X authority file $RIG_XAUTHORITY"
  RIG__XDISPLAYS+=" $RIG__RESULT"
  # For a test that watches a script's displays from outside it.
  echo "$RIG__RESULT" >"$RIG_WORK/xvfb$n.display"
  # Wine reads its keyboard table from the X keymap once, when its first program starts there.
  case $keymap in
    jp) DISPLAY=:$number setxkbmap -model jp106 -layout jp ;;
    us) DISPLAY=:$number setxkbmap -model pc105 -layout us ;;
    *) rig_fail "unknown keymap $keymap" ;;
  esac
}

# rig__xauthority DISPLAY — RIG__XAUTH := the authority file for a client of DISPLAY: the run's
# own for the servers it started (or shares, rig_share_display), the person's for any other.
rig__xauthority() {
  case "$RIG__XDISPLAYS " in
    *" $1 "*) RIG__XAUTH=$RIG_XAUTHORITY ;;
    *) RIG__XAUTH=$RIG_PERSON_XAUTHORITY ;;
  esac
}

# rig_share_display DISPLAY AUTHORITY — a display that another run of the rig started (a script
# that a test watches from outside): its clients here get the cookie from that run's file.
rig_share_display() {
  (umask 077 && xauth -q -f "$RIG_XAUTHORITY" merge "$2") || rig_fail "cannot take $1's cookie from $2"
  RIG__XDISPLAYS+=" $1"
}

# rig_display VAR WxHxD [jp|us] — an Xvfb display.
rig_display() {
  rig__xserver "${3:-us}" Xvfb -screen 0 "$2"
  printf -v "$1" '%s' "$RIG__RESULT"
}

# rig_window_display VAR WxHxD [jp|us] [TITLE] [+X+Y] — a display shown as a window of the
# display in $DISPLAY (Xephyr), for a person to watch; +X+Y places the window.
rig_window_display() {
  local size=${2%x*} depth=${2##*x}
  rig__xserver "${3:-us}" Xephyr -screen "$size${5:-}x$depth" -title "${4:-Xephyr}"
  printf -v "$1" '%s' "$RIG__RESULT"
}

rig_xdo() {
  local display=$1 code=0 errors=$RIG_WORK/.xdotool.$BASHPID.err RIG__XAUTH
  shift
  rig__xauthority "$display"
  XAUTHORITY=$RIG__XAUTH DISPLAY=$display xdotool "$@" 2>"$errors" || code=$?
  cat "$errors" >&2
  rig__note_program "$code" "xdotool $*" "$errors"
  rm -f "$errors"
  return "$code"
}

# rig_screenshot DISPLAY FILE [GEOMETRY] — GEOMETRY is an X window id or WxH+X+Y.
rig_screenshot() {
  local display=$1 file=$2 geometry=${3:-} RIG__XAUTH
  rig__xauthority "$display"
  if [ -z "$geometry" ]; then
    XAUTHORITY=$RIG__XAUTH import -display "$display" -window root "$file"
  elif [[ $geometry =~ ^(0x[0-9a-fA-F]+|[0-9]+)$ ]]; then
    XAUTHORITY=$RIG__XAUTH import -display "$display" -window "$geometry" "$file"
  else
    XAUTHORITY=$RIG__XAUTH import -display "$display" -window root -crop "$geometry" +repage "$file"
  fi
}

# The X ids of visible windows whose title is exactly TITLE. xdotool matches a case-insensitive
# regular expression, so its candidates are checked again by name.
rig__windows() {
  local display=$1 title=$2 id RIG__XAUTH
  local pattern
  pattern=$(printf '%s' "$title" | sed 's/[][\\.^$*+?(){}|]/\\&/g')
  rig__xauthority "$display"
  for id in $(XAUTHORITY=$RIG__XAUTH DISPLAY=$display xdotool search --onlyvisible --name "^$pattern\$" 2>/dev/null); do
    [ "$(XAUTHORITY=$RIG__XAUTH DISPLAY=$display xdotool getwindowname "$id" 2>/dev/null)" = "$title" ] && echo "$id"
  done
  return 0
}

# rig_wait_window VAR DISPLAY TITLE [SECONDS] — VAR := the X id of the first such window.
rig_wait_window() {
  local RIG__DISPLAY=$2 RIG__TITLE=$3 RIG__SECONDS=${4:-20} RIG__IDS
  rig_wait "$RIG__SECONDS" 'RIG__IDS=$(rig__windows "$RIG__DISPLAY" "$RIG__TITLE"); [ -n "$RIG__IDS" ]' ||
    rig_fail "no visible window \"$RIG__TITLE\" on $RIG__DISPLAY within $RIG__SECONDS s"
  printf -v "$1" '%s' "${RIG__IDS%%$'\n'*}"
}

rig_wait_no_window() {
  local display=$1 title=$2 seconds=${3:-20}
  rig_wait "$seconds" '[ -z "$(rig__windows "$display" "$title")" ]' ||
    rig_fail "window \"$title\" still shows on $display after $seconds s"
}

# ---------------------------------------------------------------------------------------------
# Wine prefixes

rig_winpath() {
  local path
  path=$(realpath -m -- "$1")
  printf 'Z:%s\n' "${path//\//\\}"
}

# True once the process listens on a Unix socket: a wineserver is then ready for clients. (Where
# its socket lives differs between Wine builds; the listening socket itself does not.)
rig__listening() {
  local inodes
  inodes=$(readlink "/proc/$1/fd/"* 2>/dev/null | sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p')
  [ -n "$inodes" ] || return 1
  awk -v list="$inodes" 'BEGIN { n = split(list, a, "\n"); for (i = 1; i <= n; i++) want[a[i]] = 1 }
    $4 == "00010000" && ($7 in want) { found = 1 } END { exit !found }' /proc/net/unix
}

# rig__start_server PREFIX NAME — a persistent wineserver in the foreground, so its PID is ours;
# sets RIG__SERVER to that PID once clients can connect.
rig__start_server() {
  local prefix=$1 name=$2
  WINEPREFIX=$prefix "$RIG_WINESERVER" -f -p >"$RIG_WORK/$name.log" 2>&1 &
  RIG__SERVER=$!
  rig_record "$RIG__SERVER" server "$name"
  rig_wait 10 'rig__listening "$RIG__SERVER" || ! rig_alive "$RIG__SERVER"' 0.02 ||
    rig_fail "wineserver for $prefix not ready within 10 s"
  rig_alive "$RIG__SERVER" || rig_fail "wineserver for $prefix ended: $(cat "$RIG_WORK/$name.log")"
}

# Makes one prefix with the settings tests rely on; the marker file says it is complete.
rig__make_prefix() {
  local side=$1 prefix=$RIG_PREFIX_ROOT/$1 log=$RIG_WORK/make-$1.out code
  rm -rf "$prefix"
  mkdir -p "$prefix"
  rig__start_server "$prefix" "wineserver-make-$side"
  # No display: nothing can ask a question while the prefix is made.
  rig__wine_wait "$prefix" "" 180 "make-$side" "$RIG_WINE" wineboot -i >>"$log" || code=$?
  [ "${code:-0}" = 0 ] || rig_fail "wineboot -i for $side failed with exit code $code;" "$(rig_tail "$RIG_WORK/make-$side.err")"
  # Without a window manager every DestroyWindow otherwise waits 2 s, and windows get no frame.
  rig__wine_wait "$prefix" "" 60 "make-$side" "$RIG_WINE" reg add \
    'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$log"
  # A crash must end the program instead of waiting on a dialog nobody sees.
  rig__wine_wait "$prefix" "" 60 "make-$side" "$RIG_WINE" reg add \
    'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$log"
  # This Wine build does not read its fonts where they are installed.
  cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/"
  rig__check_acp "$prefix" "$side"
  # TERM makes wineserver write the registry to disk before it exits.
  rig_stop "$RIG__SERVER"
  touch "$prefix/.rig-ready"
}

# The code page is measured when the prefix is made: any Wine program started without a display
# binds the prefix's desktop to no display, so a test cannot ask Wine before its first program.
rig__check_acp() {
  local prefix=$1 side=$2 acp
  [ -f "$RIG_BIN/Inspector.exe" ] || rig_fail "no $RIG_BIN/Inspector.exe: build win64 first"
  rig__wine_wait "$prefix" "" 60 "make-$side" "$RIG_WINE" "$(rig_winpath "$RIG_BIN/Inspector.exe")" \
    acp >"$RIG_WORK/acp-$side.out" || rig_fail "Inspector.exe acp failed in the $side prefix"
  acp=$(tr -d '\r\n' <"$RIG_WORK/acp-$side.out")
  [ "$acp" = "$RIG_LOCALE_ACP" ] || rig_fail "the $side prefix runs with code page '$acp', not $RIG_LOCALE_ACP:" \
    "is the $RIG_LOCALE locale generated (scripts/setup)?"
}

# Makes the missing prefixes of both sides, in parallel, under a lock so that two test runs of
# one build tree never make one prefix at the same time.
rig__make_prefixes() {
  local lock side code=0 start=$SECONDS
  local -a jobs=()
  mkdir -p "$RIG_PREFIX_ROOT"
  RIG_PREFIXES+=("$RIG_PREFIX_ROOT/desktop" "$RIG_PREFIX_ROOT/device")
  exec {lock}>"$RIG_PREFIX_ROOT/.lock"
  flock -w 300 "$lock" || rig_fail "waited 300 s for the prefix lock"
  for side in desktop device; do
    [ -e "$RIG_PREFIX_ROOT/$side/.rig-ready" ] && continue
    echo "rig: making the $side prefix" >&2
    (trap - EXIT INT TERM; rig__make_prefix "$side") &
    rig_record $! job "make-$side"
    jobs+=($!)
  done
  for side in "${jobs[@]}"; do wait "$side" || code=$?; done
  exec {lock}>&-
  ((code == 0)) || rig_fail "making a prefix failed"
  ((${#jobs[@]} == 0)) || echo "rig: made ${#jobs[@]} prefix(es) in $((SECONDS - start)) s" >&2
}

# rig_prefix VAR desktop|device
rig__prefix() {
  local side=$1 prefix
  case $side in desktop | device) ;; *) rig_fail "rig_prefix: unknown side $side" ;; esac
  prefix=$RIG_PREFIX_ROOT/$side
  [ -e "$prefix/.rig-ready" ] || rig__make_prefixes
  RIG_PREFIXES+=("$prefix")
  # The code page was right when the prefix was made; only losing the locale can change that.
  locale -a 2>/dev/null | grep -qix "${RIG_LOCALE%%.*}\\.utf-\\?8" ||
    rig_fail "no $RIG_LOCALE locale: Wine would run with another code page (run scripts/setup)"
  rig__start_server "$prefix" "wineserver-$side"
  RIG__RESULT=$prefix
}

rig_prefix() {
  rig__prefix "${@:2}"
  printf -v "$1" '%s' "$RIG__RESULT"
}

# ---------------------------------------------------------------------------------------------
# Windows programs

# A program given by its Linux path becomes the path Wine sees; arguments stay as given.
rig__exe() {
  case $1 in
    /*) rig_winpath "$1" ;;
    *) printf '%s\n' "$1" ;;
  esac
}

# Wine's own messages when a process fails while Wine itself starts (the address space it needs was
# taken, as address-space randomisation now and then does): such a start is tried again.
RIG_WINE_START_FAILURES='failed to map the shared user data|could not load kernel32\.dll'
RIG_WINE_ATTEMPTS=3

# rig__wine_start_failure FILE [OFFSET] — prints the lines of Wine's start-up failure that FILE
# holds from byte OFFSET on; false when there are none.
rig__wine_start_failure() {
  tail -c +"$((${2:-0} + 1))" "$1" 2>/dev/null | tr -d '\r' | grep -E -- "$RIG_WINE_START_FAILURES" |
    head -n 3 | paste -sd ';' | grep .
}

# rig__wine_command WINE-OR-COMMAND — Wine itself, or the stand-in that RIG_TEST_WINE names:
# a test-only hook through which tests make Wine's start fail on purpose (the stand-in is told
# the attempt in RIG_WINE_ATTEMPT and runs Wine when it lets the start succeed).
rig__wine_command() {
  if [ "$1" = "$RIG_WINE" ] && [ -n "${RIG_TEST_WINE:-}" ]; then echo "$RIG_TEST_WINE"; else echo "$1"; fi
}

# rig__past_start PID — waits until Wine has loaded kernel32.dll and gone on to the program's own
# DLLs (true) or the process ended (false). The start fails, when it fails, before that.
rig__past_start() {
  local pid=$1
  rig_wait 30 '! rig_alive "$pid" || rig__loaded_own_dlls "$pid"' 0.02 || true
  rig_alive "$pid"
}

# rig__loaded_own_dlls PID — kernel32.dll and at least three more DLLs are in the process's map.
rig__loaded_own_dlls() {
  local maps
  maps=$(grep -o '[^/]*\.dll$' "/proc/$1/maps" 2>/dev/null | sort -u) || true
  grep -qx kernel32.dll <<<"$maps" && (($(wc -l <<<"$maps") >= 4))
}

# rig_start VAR PREFIX DISPLAY NAME EXE [ARGS…] — standard input is /dev/null, or the FIFO
# $RIG_WORK/NAME.in when the caller made one: the caller then writes to the file descriptor
# $RIG_INPUT, the FIFO's other end (closing it is the end of the program's input). A start that
# Wine itself fails is tried again.
rig__start() {
  local prefix=$1 display=$2 name=$3 exe input=/dev/null wine attempt from pid failure RIG__XAUTH
  exe=$(rig__exe "$4")
  rig__xauthority "$display"
  shift 4
  RIG_INPUT=
  if [ -p "$RIG_WORK/$name.in" ]; then
    input=$RIG_WORK/$name.in
    # Held open here, so that the program's open never waits for a writer while it starts.
    exec {RIG_INPUT}<>"$input"
  fi
  : >"$RIG_WORK/$name.err"
  for ((attempt = 1; ; attempt++)); do
    from=$(stat -c %s "$RIG_WORK/$name.err")
    wine=$(rig__wine_command "$RIG_WINE")
    if [ -n "$RIG_INPUT" ]; then
      WINEPREFIX=$prefix DISPLAY=$display XAUTHORITY=$RIG__XAUTH RIG_WINE_ATTEMPT=$attempt "$wine" "$exe" "$@" \
        <"$input" >"$RIG_WORK/$name.out" 2>>"$RIG_WORK/$name.err" {RIG_INPUT}>&- &
    else
      WINEPREFIX=$prefix DISPLAY=$display XAUTHORITY=$RIG__XAUTH RIG_WINE_ATTEMPT=$attempt "$wine" "$exe" "$@" \
        <"$input" >"$RIG_WORK/$name.out" 2>>"$RIG_WORK/$name.err" &
    fi
    pid=$!
    rig_record "$pid" prog "$name"
    rig__past_start "$pid" && break
    # An end for any other reason is the caller's to see.
    failure=$(rig__wine_start_failure "$RIG_WORK/$name.err" "$from") || break
    wait "$pid" 2>/dev/null || true
    ((attempt < RIG_WINE_ATTEMPTS)) ||
      rig_fail "Wine failed to start $name $attempt times: $failure (see $RIG_WORK/$name.err)"
    rig_say "rig: Wine failed to start $name: $failure; starting it again (attempt $((attempt + 1)) of $RIG_WINE_ATTEMPTS)"
  done
  RIG__RESULT=$pid
}

rig_start() {
  rig__start "${@:2}"
  printf -v "$1" '%s' "$RIG__RESULT"
}

# rig__wine_wait PREFIX DISPLAY SECONDS NAME CMD… — runs CMD with the prefix, stdout to ours,
# stderr appended to $RIG_WORK/NAME.err; returns its exit code. In the background, so a signal
# to the test is handled at once rather than after the program ends. A run that Wine itself fails
# to start is tried again.
rig__wine_wait() {
  local prefix=$1 display=$2 seconds=$3 name=$4 pid code attempt failure RIG__XAUTH
  local out=$RIG_WORK/.run.$BASHPID.out err=$RIG_WORK/.run.$BASHPID.err
  shift 4
  rig__xauthority "$display"
  local -a command=("$(rig__wine_command "$1")" "${@:2}")
  for ((attempt = 1; ; attempt++)); do
    code=0
    WINEPREFIX=$prefix DISPLAY=$display XAUTHORITY=$RIG__XAUTH RIG_WINE_ATTEMPT=$attempt "${command[@]}" </dev/null \
      >"$out" 2>"$err" &
    pid=$!
    rig_record "$pid" prog "$name"
    local RIG__UNTIL  # each wait keeps its own deadline, whatever it calls
    rig__deadline "$seconds"
    while rig_alive "$pid"; do
      if rig__expired; then
        rig_stop "$pid"
        echo "rig: $* ran longer than $seconds s" >>"$err"
        rig_say "rig: $* ran longer than $seconds s"
        code=124
        break
      fi
      sleep 0.02
    done
    ((code == 124)) || wait "$pid" || code=$?
    cat "$out"
    cat "$err" >>"$RIG_WORK/$name.err"
    rig__note_program "$code" "$*" "$out" "$err"
    ((code != 0)) && failure=$(rig__wine_start_failure "$err") || break
    if ((attempt >= RIG_WINE_ATTEMPTS)); then
      rig_say "rig: Wine failed to start $* $attempt times: $failure"
      break
    fi
    rig_say "rig: Wine failed to start $*: $failure; running it again (attempt $((attempt + 1)) of $RIG_WINE_ATTEMPTS)"
  done
  rm -f "$out" "$err"
  return "$code"
}

# rig_run PREFIX DISPLAY EXE [ARGS…] — foreground, at most $RIG_RUN_LIMIT (60) seconds.
rig_run() {
  local prefix=$1 display=$2 exe
  exe=$(rig__exe "$3")
  shift 3
  rig__wine_wait "$prefix" "$display" "${RIG_RUN_LIMIT:-60}" run "$RIG_WINE" "$exe" "$@"
}

rig_inspect() {
  local prefix=$1 display=$2
  shift 2
  rig_run "$prefix" "$display" "$RIG_BIN/Inspector.exe" "$@"
}

# ---------------------------------------------------------------------------------------------
# Keys that need more than a keysym name

# Right-hand modifiers exist for xdotool only as raw X keycodes.
RIG_KEY_RIGHT_SHIFT=62
RIG_KEY_RIGHT_CTRL=105
RIG_KEY_RIGHT_ALT=108

# rig_numlock_on DISPLAY — once per display (Xvfb starts with NumLock off): keypad keysyms make
# xdotool toggle NumLock around each key, so tests turn it on once and use rig_keypad.
rig_numlock_on() {
  rig_xdo "$1" key --delay 0 Num_Lock
}

# rig_keypad DISPLAY KEY… — KEY is 0-9 . / * - + or Enter; pressed by keycode.
rig_keypad() {
  local display=$1 key
  local -a codes=()
  local -A keycode=([0]=90 [1]=87 [2]=88 [3]=89 [4]=83 [5]=84 [6]=85 [7]=79 [8]=80 [9]=81
    [.]=91 [/]=106 [*]=63 [-]=82 [+]=86 [Enter]=104)
  shift
  for key in "$@"; do
    [ -n "${keycode[$key]:-}" ] || rig_fail "rig_keypad: no keypad key $key"
    codes+=("${keycode[$key]}")
  done
  rig_xdo "$display" key "${codes[@]}"
}
