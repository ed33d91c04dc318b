#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer and runs each for a while (default 60 s).
# A crash, a hang or a sanitizer report fails the run; the input that failed is left in
# build-fuzz/failures/<target>/ to be kept as a regression case under tests/fuzz/regressions/.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNVALE_BUILD_FUZZ=ON -DTARNVALE_BUILD_TESTS=OFF -DTARNVALE_BUILD_BENCH=OFF >/dev/null
targets=$(sed -n 's/^set(TARNVALE_FUZZ_TARGETS \(.*\))$/\1/p' tests/fuzz/targets.cmake)
for target in $targets; do
    cmake --build build-fuzz -j"$(nproc)" --target "fuzz_$target"
done
status=0
for target in $targets; do
    work=build-fuzz/corpus/$target
    failures=build-fuzz/failures/$target
    mkdir -p "$work" "$failures"
    echo "fuzzing $target for ${seconds}s"
    if ! build-fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$failures/" "$work" "tests/fuzz/corpus/$target" \
        >"build-fuzz/$target.log" 2>&1; then
        tail -n 40 "build-fuzz/$target.log"
        echo "fuzz_$target FAILED; inputs in $failures"
        status=1
    else
        grep -E '^stat::number_of_executed_units' "build-fuzz/$target.log" || true
    fi
done
exit $status
