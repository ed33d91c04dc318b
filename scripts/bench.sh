#!/bin/sh
# Builds in Release and runs every benchmark in bench/, then prints one table: each figure
# against its floor measured in the same run, the ratio, the goal and whether it is met.
# Every benchmark prints its figures as RESULT lines (bench/benchresult.h); the rest of its
# output is kept in build-bench/<benchmark>.out.
#
# The window benchmark needs root (it gives each program a private /dev) and runs in Xvfb,
# against cutecom from the system; the build points the repository at a loopback port that
# the benchmark serves (TARNVALE_BENCH_PORT, default 47391). The build is for measuring only:
# don't ship it. TARNVALE_BENCH_RUNS sets the rounds of the window benchmark (default 9).
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh bench
build=build-bench
port=${TARNVALE_BENCH_PORT:-47391}
runs=${TARNVALE_BENCH_RUNS:-9}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNVALE_SANITIZE=OFF \
    -DTARNVALE_REPOSITORY_URL="http://127.0.0.1:$port/" >/dev/null
targets=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(bench_[a-z_]*\)$/\1/p' \
    | grep -v '_autogen$')
# shellcheck disable=SC2086 # one word per target
cmake --build "$build" -j"$(nproc)" --target tarnvale-updater labelled_window ticking_window \
    minimal_window \
    $targets >/dev/null

results="$build/bench-results.txt"
: >"$results"
status=0

# run NAME COMMAND...: runs one benchmark, keeps its output and gathers its RESULT lines.
run() {
    name=$1
    shift
    echo "running $name" >&2
    if "$@" >"$build/$name.out" 2>"$build/$name.err"; then
        grep -v '^RESULT' "$build/$name.out" >&2 || true
        if grep -q '^RESULT' "$build/$name.out"; then
            grep '^RESULT' "$build/$name.out" >>"$results"
        else
            printf 'RESULT\t%s (no RESULT line, see %s.out)\t0\t0\t-\tnone\n' "$name" \
                "$build/$name" >>"$results"
        fi
    else
        echo "$name FAILED:" >&2
        tail -n 20 "$build/$name.out" "$build/$name.err" >&2
        printf 'RESULT\t%s\t0\t0\t-\tfailed\n' "$name" >>"$results"
        status=1
    fi
}

if [ "$(id -u)" -eq 0 ]; then
    run bench_window xvfb-run -a -s "-screen 0 800x600x24" "$build/bench/bench_window" \
        "$build/tarnvale-updater" "$build/bench/labelled_window" "$build/bench/ticking_window" \
        "$build/bench/minimal_window" "$(command -v cutecom)" "$port" "$runs"
else
    echo "bench_window skipped: it needs root for a private /dev" >&2
fi
export QT_QPA_PLATFORM=offscreen
run bench_getinfo "$build/bench/bench_getinfo"
run bench_upload "$build/bench/bench_upload"
run bench_releaselist "$build/bench/bench_releaselist"

echo
echo "Figures of $(date -u +%Y-%m-%d) on $(nproc) cores ($(uname -m)), scripts/bench.sh:"
echo
awk -F '\t' '
function number(x) { return x >= 100 ? sprintf("%.0f", x) : x >= 10 ? sprintf("%.1f", x) \
                                                           : sprintf("%.2f", x) }
BEGIN {
    print "| figure | measured | floor or peer | ratio | goal | result |"
    print "|---|---|---|---|---|---|"
}
{
    figure = $2; measured = $3 + 0; floor = $4 + 0; unit = $5; goal = $6
    # A seventh field is the median of per-round ratios; else the medians are divided.
    r = NF >= 7 ? $7 + 0 : floor > 0 ? measured / floor : -1
    ratio = r >= 0 ? sprintf("%.2fx", r) : "-"
    split(goal, g, /<=|=|</); limit = g[2] + 0
    if (goal ~ /^ratio<=/) {
        text = "<= " g[2] "x floor"; met = r >= 0 && r <= limit
    } else if (goal ~ /^peer<=/) {
        text = "<= " g[2] "x peer"; met = r >= 0 && r <= limit
    } else if (goal ~ /^peer</) {
        text = "< " g[2] "x peer"; met = r >= 0 && r < limit
    } else if (goal ~ /^below=/) {
        text = "< " limit " " unit; met = measured < limit
    } else if (goal ~ /^overhead</) {
        text = "floor + < " limit " " unit; met = measured - floor < limit
    } else if (goal == "reference") {
        printf "| %s | %s %s | %s %s | %s | - | reference |\n", figure, number(measured), unit,
            number(floor), unit, ratio
        next
    } else {
        printf "| %s | - | - | - | - | %s |\n", figure, goal; next
    }
    printf "| %s | %s %s | %s %s | %s | %s | %s |\n", figure, number(measured), unit,
        number(floor), unit, ratio, text, met ? "pass" : "miss"
}' "$results"
exit $status
