#!/usr/bin/env bash
# Builds the console and runs the whole test suite with CTest. Exit code = result.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
# Folder layering first: a wrong include fails before anything is built.
bash scripts/check-layers.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DSIRTAN_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
cd "$BUILD_DIR"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j"$(nproc)" "$@"
