#!/bin/sh
# Builds everything and runs every test: the suite, the main road against the real program
# under X11, a short fuzzing run of each reader of outside input, and the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

echo "== tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== the main road against the real program under X11"
scripts/e2e.sh

echo "== fuzzing"
scripts/fuzz.sh

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARNVALE_SANITIZE=ON \
    -DTARNVALE_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
# The settings window and the row delegate live until the process ends by design, so leak
# reports would only name them; every other error stops the test that made it.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
