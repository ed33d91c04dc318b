#!/bin/sh
# Renders the drawn pictures into the files that the resource file embeds.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -eu
cd "$(dirname "$0")"
rsvg-convert -w 24 -h 24 refresh-arrow.svg -o 112_RefreshArrow_Green_24x24_72.png
rsvg-convert -w 32 -h 32 gear.svg -o Gear.png
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sizes="16 20 24 32 40 48 64 96 128 256"
for s in $sizes; do
    rsvg-convert -w "$s" -h "$s" app-icon.svg -o "$tmp/$s.png"
done
convert $(for s in $sizes; do echo "$tmp/$s.png"; done) tarnvale-updater.ico
