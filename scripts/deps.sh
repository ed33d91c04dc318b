#!/bin/sh
# Installs the Debian 12 packages that a build (build), a test run (test) or
# a benchmark run (bench) needs.
# Root installs with apt-get, anyone else through sudo; nothing happens when all are present.
set -eu

build_packages="cmake make g++ pkg-config qtbase5-dev libqt5serialport5-dev libsecret-1-dev"
test_packages="$build_packages clang libclang-rt-14-dev tinyproxy microsocks xvfb xauth xdotool
    imagemagick x11-apps gnome-keyring libsecret-tools dbus dbus-x11 fonts-dejavu-core openssl
    zlib1g-dev"
bench_packages="$build_packages xvfb xauth fonts-dejavu-core libxcb1-dev libxcb-damage0-dev cutecom"

case "${1:-build}" in
    build) wanted=$build_packages ;;
    test) wanted=$test_packages ;;
    bench) wanted=$bench_packages ;;
    *) echo "usage: $0 build|test|bench" >&2; exit 2 ;;
esac

missing=""
for package in $wanted; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" \
        || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
