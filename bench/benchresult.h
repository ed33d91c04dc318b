#pragma once

#include <cstdio>

// One line per figure that scripts/bench.sh gathers into its table:
//   RESULT <tab> figure <tab> measured <tab> floor <tab> unit <tab> goal [<tab> ratio]
// goal is "ratio<=X" (measured / floor at most X), "peer<X" or "peer<=X" (the same against
// a peer program in place of the floor), "below=X" (measured under X), "overhead<X"
// (measured - floor under X) or "reference" (a figure with no goal, shown to explain
// another). The ratio, when given, is the median of per-round ratios; without it the table
// divides the two medians. Everything else a benchmark prints is detail.
inline void printResult(const char *figure, double measured, double floor, const char *unit,
                        const char *goal, double ratio = -1)
{
    if (ratio < 0)
        std::printf("RESULT\t%s\t%.3f\t%.3f\t%s\t%s\n", figure, measured, floor, unit, goal);
    else
        std::printf("RESULT\t%s\t%.3f\t%.3f\t%s\t%s\t%.4f\n", figure, measured, floor, unit, goal,
                    ratio);
    std::fflush(stdout);
}
