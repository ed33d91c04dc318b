#!/bin/sh
# Runs a test program against a gnome-keyring of its own, inside a private D-Bus session,
# with private home and runtime folders: the user's keyring is never reached.
set -eu
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnvale-keyring-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/data"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/data"
export TARNVALE_TEST_SECRET_SERVICE=gnome-keyring
unset DISPLAY
# The login keyring is made and unlocked with a throw-away password, so storing never prompts.
dbus-run-session -- sh -c '
    eval "$(printf keyring | gnome-keyring-daemon --daemonize --login --components=secrets)"
    eval "$(gnome-keyring-daemon --start --components=secrets)"
    exec "$@"' with-keyring "$@"
