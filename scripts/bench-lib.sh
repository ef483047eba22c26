# shellcheck shell=bash
# The benchmark scripts' shared part, sourced by each: the options every one of them
# takes, the programs they need, the display and runtime folder they run on, the clock
# and the figures. Every script takes these before its own arguments:
#   --build          build what the script runs in its build folder first (configured as
#                    Release when it is not configured yet); without it the folder is
#                    used as it is
#   --display :N     run on the X display :N, which must already answer
#                    (OB_BENCH_DISPLAY); without it, the display of DISPLAY when it
#                    answers, else a private Xvfb
#   --runtime DIR    DIR is the runtime folder (XDG_RUNTIME_DIR) of the programs run
#                    (OB_BENCH_RUNTIME); without it, a private folder made for the run
# OB_BENCH_JOBS is the parallelism of --build (4).

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The caller's folder, where the script's arguments are read from when it runs again.
bench_caller_folder=$PWD
bench_build=
bench_args=()
bench_all_args=()

bench_die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# Takes the shared options out of the script's arguments; the rest, in their order,
# are left in bench_args.
bench_parse_options() {
  bench_all_args=("$@")
  bench_args=()
  while [ $# -gt 0 ]; do
    case $1 in
      --build) bench_build=1 ;;
      --display | --runtime)
        [ $# -ge 2 ] || bench_die "$1 needs a value"
        if [ "$1" = --display ]; then OB_BENCH_DISPLAY=$2; else OB_BENCH_RUNTIME=$2; fi
        shift
        ;;
      --display=*) OB_BENCH_DISPLAY=${1#--display=} ;;
      --runtime=*) OB_BENCH_RUNTIME=${1#--runtime=} ;;
      *) bench_args+=("$1") ;;
    esac
    shift
  done
  # The scripts work from the source root; a folder given relative to the caller's
  # stays the one meant.
  [ -z "${OB_BENCH_RUNTIME:-}" ] || OB_BENCH_RUNTIME=$(realpath -m "$OB_BENCH_RUNTIME")
  export OB_BENCH_DISPLAY OB_BENCH_RUNTIME
}

# bench_programs BUILD_DIR "TARGET..." PROGRAM...: with --build, configures BUILD_DIR
# when needed and builds the targets; then every PROGRAM must be there.
bench_programs() {
  local build=$1 targets=$2 program
  shift 2
  # A script that runs itself again on its display has built already.
  if [ -n "$bench_build" ] && [ -z "${OB_BENCH_INNER:-}" ]; then
    if [ ! -f "$build/CMakeCache.txt" ]; then
      cmake -S "$bench_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DOB_BUILD_BENCH=ON >/dev/null
    fi
    # shellcheck disable=SC2086 # the targets are a list of words
    cmake --build "$build" --parallel "${OB_BENCH_JOBS:-4}" --target $targets >/dev/null
  fi
  for program in "$@"; do
    [ -x "$program" ] || bench_die "no $program: build it first with --build, or with" \
      "cmake --build $build --target $targets (a folder configured with -DOB_BUILD_BENCH=ON)"
  done
}

# bench_enter_display "$0": runs the script again with its arguments, once, on the
# display it is to use, and returns in that run.
bench_enter_display() {
  [ -z "${OB_BENCH_INNER:-}" ] || return 0
  export OB_BENCH_INNER=1
  cd "$bench_caller_folder" || exit
  if [ -n "${OB_BENCH_DISPLAY:-}" ]; then
    DISPLAY=$OB_BENCH_DISPLAY xdpyinfo >/dev/null 2>&1 ||
      bench_die "the display $OB_BENCH_DISPLAY does not answer: start an X server there, or leave out --display"
    DISPLAY=$OB_BENCH_DISPLAY exec "$1" "${bench_all_args[@]}"
  fi
  exec "$bench_root/scripts/with-xvfb.sh" "$1" "${bench_all_args[@]}"
}

# bench_runtime WORK: makes XDG_RUNTIME_DIR the caller's folder, or a private one in WORK.
bench_runtime() {
  if [ -n "${OB_BENCH_RUNTIME:-}" ]; then
    if [ ! -d "$OB_BENCH_RUNTIME" ] || [ ! -w "$OB_BENCH_RUNTIME" ]; then
      bench_die "the runtime folder $OB_BENCH_RUNTIME is not a folder this user can write in"
    fi
    XDG_RUNTIME_DIR=$OB_BENCH_RUNTIME
  else
    mkdir -m 700 "$1/runtime"
    XDG_RUNTIME_DIR=$1/runtime
  fi
  export XDG_RUNTIME_DIR
}

bench_now_ns() {
  date +%s%N
}

# bench_ms FROM_NS [TO_NS]: the milliseconds between two clock readings (to now).
bench_ms() {
  awk -v a="$1" -v b="${2:-$(bench_now_ns)}" 'BEGIN { printf "%.3f\n", (b - a) / 1e6 }'
}

# Numbers, one a line, on standard input: "COUNT MIN MEDIAN MEAN MAX", nothing for none.
bench_stats() {
  sort -g | awk '
    NF { v[++n] = $1; sum += $1 }
    END {
      if (!n) exit
      med = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      printf "%d %.17g %.17g %.17g %.17g\n", n, v[1], med, sum / n, v[n]
    }'
}

bench_median() {
  bench_stats | awk '{ print $3 }'
}

# bench_summary NAME: one line of the figures of the milliseconds on standard input.
bench_summary() {
  bench_stats | awk -v name="$1" '{
    printf "%-14s runs %3d  min %7.1f ms  median %7.1f ms  mean %7.1f ms  max %7.1f ms\n",
           name, $1, $2, $3, $4, $5
  }'
}

# bench_ratio A B [FORMAT]: A / B printed with FORMAT (%.2f); fails when either is empty.
bench_ratio() {
  [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" -v f="${3:-%.2f}" 'BEGIN { printf f, a / b }'
}
