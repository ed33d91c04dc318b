#!/bin/sh
# Builds the updater and starts it.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTARNVALE_BUILD_TESTS=OFF \
    -DTARNVALE_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
exec build-release/tarnvale-updater "$@"
