#!/bin/sh
# The main road, and a device unplugged during a download, against the real program in an X11
# window (Xvfb), driven by mouse clicks and keys.
# Builds the program once more with its repository address on loopback, where the test
# serves the release list. Needs root: the simulated device is put into /dev for the run.
# Screenshots are left in build/e2e/.
set -eu
cd "$(dirname "$0")/.."
port=${TARNVALE_E2E_PORT:-47613}
cmake -S . -B build-e2e -DCMAKE_BUILD_TYPE=Release -DTARNVALE_BUILD_TESTS=OFF \
    -DTARNVALE_BUILD_BENCH=OFF -DTARNVALE_REPOSITORY_URL="http://127.0.0.1:$port/" >/dev/null
cmake --build build-e2e -j"$(nproc)" --target tarnvale-updater
cmake --build build -j"$(nproc)" --target e2e_mainroad

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo --preserve-env=TARNVALE_E2E_UPDATER,TARNVALE_E2E_PORT,TARNVALE_E2E_ARTEFACTS"
TARNVALE_E2E_UPDATER=$PWD/build-e2e/tarnvale-updater TARNVALE_E2E_PORT=$port \
TARNVALE_E2E_ARTEFACTS=$PWD/build/e2e \
    $sudo xvfb-run -a -s "-screen 0 800x600x24" build/tests/e2e_mainroad
