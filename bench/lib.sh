# What the benchmarks share: their statistics (bench_stats, bench_median) and the options that
# bench/e2e/run and bench/live/run take before their own numbers:
#   --cable PROFILE   the device host, and the bare hops beside it, on that cable (RIG_CABLE;
#                     DeviceHost.exe --cable: usb1, serial115, serial19 or RATE:DELAY_MS)
#   --screen WxHx16   a device screen to measure on; may be given again (default: 240x320x16 and
#                     800x600x16)
# bench_options ARG… — sets BENCH_SCREENS and BENCH_ARGS (what follows the options), exports
# RIG_CABLE.
bench_options() {
  BENCH_SCREENS=()
  while (($#)) && [[ $1 == --* ]]; do
    case $1 in
      --cable) export RIG_CABLE=${2:?--cable needs a profile: usb1, serial115, serial19 or RATE:DELAY_MS}; shift 2 ;;
      --screen)
        [[ ${2:-} =~ ^[1-9][0-9]*x[1-9][0-9]*x16$ ]] || { echo "bench: --screen takes WxHx16, not ${2:-nothing}" >&2; exit 2; }
        BENCH_SCREENS+=("$2"); shift 2 ;;
      *) echo "bench: unknown option $1" >&2; exit 2 ;;
    esac
  done
  ((${#BENCH_SCREENS[@]})) || BENCH_SCREENS=(240x320x16 800x600x16)
  BENCH_ARGS=("$@")
}

# bench_stats [DIVISOR] — of the numbers on standard input, one a line, each divided by DIVISOR
# (default 1): "MEDIAN P90 P99 LARGEST COUNT"; "- - - - 0" when there are none.
bench_stats() {
  sort -n | awk -v d="${1:-1}" '{ v[NR] = $1 / d } END {
    if (!NR) { print "- - - - 0"; exit }
    printf "%.3f %.3f %.3f %.3f %d\n", v[int((NR + 1) / 2)], v[int(NR * 0.9 + 0.999)], v[int(NR * 0.99 + 0.999)], v[NR], NR }'
}

# bench_median [DIVISOR] — the median alone, to a tenth ("-" when there are no numbers).
bench_median() { bench_stats "$@" | awk '{ printf $5 ? "%.1f" : "-", $1 }'; }
