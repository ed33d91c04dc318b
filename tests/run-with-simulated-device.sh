#!/bin/sh
# Runs the updater by hand against a simulated tarnvale: the device appears as /dev/ttyACM-sim
# (removed again on exit), the updater shows it in its port list and Alt+I shows its service
# code. Needs root for the node in /dev, and a build in build/ (scripts/test.sh makes one).
#
#   tests/run-with-simulated-device.sh                  on $DISPLAY, or in Xvfb without one
#   tests/run-with-simulated-device.sh --screenshot F   in Xvfb: Alt+I, then a screenshot F
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
node=ttyACM-sim

if [ "$(id -u)" -ne 0 ]; then
    echo "$0: needs root to add /dev/$node for the run" >&2
    exit 1
fi
if [ -e "/dev/$node" ]; then
    echo "$0: /dev/$node exists already" >&2
    exit 1
fi

"$build/tests/simulated-tarnvale" /dev "$node" &
device=$!
trap 'kill "$device" 2>/dev/null; wait "$device" 2>/dev/null; rm -f "/dev/$node"' EXIT INT TERM
while [ ! -L "/dev/$node" ]; do sleep 0.1; done

# A settings folder of its own, so the run neither reads nor changes the user's settings;
# the saved port is the simulated one, so it is chosen before the computer's own ports.
XDG_CONFIG_HOME=$(mktemp -d)
XDG_RUNTIME_DIR=$(mktemp -d)
mkdir -p "$XDG_CONFIG_HOME/Ombrevik"
printf '[General]\nselectedPort=%s\n' "$node" >"$XDG_CONFIG_HOME/Ombrevik/tarnvale updater.conf"
export XDG_CONFIG_HOME XDG_RUNTIME_DIR QT_XCB_GL_INTEGRATION=none

if [ "${1:-}" = "--screenshot" ]; then
    shot=$(realpath -m "${2:?--screenshot needs a file name}")
    xvfb-run -a -s "-screen 0 800x600x24" sh -c '
        "$1" & app=$!
        window=$(xdotool search --sync --onlyvisible --name "tarnvale updater")
        sleep 3
        # The maker'"'"'s repository is out of reach here: answer its warning first.
        for box in $(xdotool search --onlyvisible --name "firmware repository"); do
            xdotool windowfocus --sync "$box" key Return
        done
        xdotool windowfocus --sync "$window" key alt+i
        sleep 2
        import -window root "$2"
        kill "$app"' sh "$build/tarnvale-updater" "$shot"
    echo "screenshot: $shot"
elif [ -n "${DISPLAY:-}" ]; then
    "$build/tarnvale-updater"
else
    echo "No DISPLAY: running in Xvfb; use --screenshot FILE to see the result." >&2
    xvfb-run -a -s "-screen 0 800x600x24" "$build/tarnvale-updater"
fi
rm -rf "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
