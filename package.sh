#!/usr/bin/env bash
# Builds the Debian package of the console: build-pkg/sirtan-console_<version>_<arch>.deb
# Install it with: apt-get install ./build-pkg/sirtan-console_*.deb
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-pkg}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIRTAN_BUILD_TESTS=OFF \
      -DSIRTAN_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
(cd "$BUILD_DIR" && cpack -G DEB)
ls -1 "$BUILD_DIR"/sirtan-console_*.deb
