#!/usr/bin/env bash
# Fetches the detailed pictures the benchmark documentation uses for its sets rich in features
# (perfbench --rich, corpuscheck --picture) from Debian's own wallpaper packages, into the
# folder given (default: ../bench-pictures beside the clone). Only downloads and unpacks the
# packages; nothing is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-../bench-pictures}
mkdir -p "$target"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download -qq mate-backgrounds lomiri-wallpapers-20.04 >/dev/null)
for deb in "$work"/*.deb; do
    dpkg-deb -x "$deb" "$work/tree"
done
cp "$work/tree/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg" \
   "$work/tree/usr/share/backgrounds/mate/nature/RainDrops.jpg" \
   "$work/tree/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg" "$target/"
ls -l "$target"
