# The compiler warnings of the whole project, in one place: the library, the program, the
# tests, the benchmarks and the fuzz targets all link tarnvale_warnings.
add_library(tarnvale_warnings INTERFACE)
target_compile_options(tarnvale_warnings INTERFACE -Wall -Wextra -Wpedantic)
