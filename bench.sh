#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its figures. Same machine, same data for
# every side of a comparison.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIRTAN_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
status=0
for b in "$BUILD_DIR"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
# The clean build times (two full builds without ccache, many minutes): only when asked.
if [ "${SIRTAN_BENCH_BUILD:-0}" = 1 ]; then
  echo "== clean build times"
  bash scripts/build-times.sh build-times || status=1
fi
exit $status
