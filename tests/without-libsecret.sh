#!/bin/sh
# Runs a test program as on a computer without libsecret: in a private mount namespace whose
# copy of the library is an empty file, so that opening it fails. The machine's own files are
# not touched. Needs root for the namespace; skipped (exit 77) otherwise.
set -eu
[ "$(id -u)" -eq 0 ] || { echo "needs root for a private mount namespace: skipped"; exit 77; }
library=$(ldconfig -p | sed -n 's/^[[:space:]]*libsecret-1\.so\.0 (.*) => //p' | head -n 1)
[ -n "$library" ] || { echo "libsecret-1.so.0 is not installed: nothing to hide"; exit 77; }
exec unshare --mount --propagation private \
    sh -c 'mount --bind /dev/null "$0" && exec "$@"' "$library" "$@"
