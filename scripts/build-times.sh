#!/usr/bin/env bash
# Measures clean builds: a fresh build folder, ccache off, -j2, under /usr/bin/time.
#   scripts/build-times.sh [BUILD_DIR] [-- extra cmake options]
# Prints, for the demo programs that ./run.sh builds and then for everything else of the test
# suite build (tests and benchmarks, in the same folder, so the two add up to the whole),
# the wall time and the CPU seconds (user + sys). On a machine shared with other builds the
# CPU seconds are the fairer figure; the load average is printed with them.
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${1:-build-times}
shift || true
[ "${1:-}" = "--" ] && shift
case "$DIR" in
  /*|.*|"") echo "give a build folder below the source tree, e.g. build-times" >&2; exit 2 ;;
esac
rm -rf "$DIR"
export CCACHE_DISABLE=1
cmake -S . -B "$DIR" -G Ninja -DSIRTAN_BUILD_TESTS=ON "$@" >/dev/null

step() {
  local label=$1; shift
  local load; load=$(cut -d' ' -f1-3 /proc/loadavg)
  /usr/bin/time -f "%e %U %S" -o "$DIR/time-$label.txt" cmake --build "$DIR" -j2 "$@" >"$DIR/build-$label.log"
  read -r wall user sys <"$DIR/time-$label.txt"
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v load="$load" \
    'BEGIN { printf "%-6s wall %7.0f s   cpu %7.0f s (user %.0f + sys %.0f)   load before %s\n", l, w, u + s, u, s, load }'
}
step demo --target sirtanpult devsim sirtan-post sirtan-demo-seed
step rest
