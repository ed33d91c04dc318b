# The pure readers of outside input, each with a fuzz target fuzz_<name>.cpp, a seed corpus
# in corpus/<name>/ and the inputs that once failed in regressions/<name>/.
set(TARNVALE_FUZZ_TARGETS releaselist devicereply verdict)
