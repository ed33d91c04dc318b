#pragma once

#include <cstdio>

// One line per figure that scripts/bench.sh gathers into its table:
//   RESULT <tab> figure <tab> measured <tab> floor <tab> unit <tab> goal
// goal is "ratio<=X" (measured / floor at most X), "below=X" (measured under X),
// "overhead<X" (measured - floor under X) or "reference" (a figure with no goal, shown to
// explain another). Everything else a benchmark prints is detail.
inline void printResult(const char *figure, double measured, double floor, const char *unit,
                        const char *goal)
{
    std::printf("RESULT\t%s\t%.3f\t%.3f\t%s\t%s\n", figure, measured, floor, unit, goal);
    std::fflush(stdout);
}
