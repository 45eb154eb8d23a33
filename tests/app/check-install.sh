#!/bin/sh
# Installs the build into a temporary prefix and checks the tree, validates the desktop entry
# and the AppStream metainfo, then builds the Debian package and checks its content and
# dependencies.
#   check-install.sh BUILD_DIR WORK_DIR QT_MAJOR
set -eu
build=$1
work=$2
qt_major=$3
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log"

for file in bin/vistamosaicer bin/vistamosaicer-stitch; do
    [ -x "$prefix/$file" ] || fail "$file is not installed as a program"
done
for file in share/applications/com.marlox.Vistamosaicer.desktop \
            share/metainfo/com.marlox.Vistamosaicer.metainfo.xml \
            share/vistamosaicer/guide/index.html \
            share/vistamosaicer/guide/auto-crop.jpg; do
    [ -f "$prefix/$file" ] || fail "$file is missing"
done
for size in 16 22 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/vistamosaicer.png
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    file "$icon" | grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon is not a PNG of that size"
done
grep -qx 'Icon=vistamosaicer' "$prefix/share/applications/com.marlox.Vistamosaicer.desktop" || fail "the desktop entry names another icon"
grep -q '^Categories=.*Graphics;.*Photography;' "$prefix/share/applications/com.marlox.Vistamosaicer.desktop" \
    || fail "the desktop entry lacks the Graphics and Photography categories"

desktop-file-validate "$prefix/share/applications/com.marlox.Vistamosaicer.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/com.marlox.Vistamosaicer.metainfo.xml"

# The installed tool runs from its prefix.
"$prefix/bin/vistamosaicer-stitch" --version | grep -q '^vistamosaicer-stitch ' || fail "the installed tool does not run"
# The metainfo's release history includes the version the programs were built as.
version=$("$prefix/bin/vistamosaicer-stitch" --version | cut -d' ' -f2)
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/com.marlox.Vistamosaicer.metainfo.xml" \
    || fail "the metainfo lists no release $version"
# It is built on the engine alone: no widget library is loaded with it.
ldd "$prefix/bin/vistamosaicer-stitch" > "$work/ldd-stitch.txt"
! grep -q 'libQt[0-9]*Widgets' "$work/ldd-stitch.txt" || fail "the installed tool loads a widget library"
ldd "$prefix/bin/vistamosaicer" | grep -q 'libQt[0-9]*Widgets' || fail "the installed app does not load the widget library"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/deb/vistamosaicer_*.deb)
echo "Package: $deb"
dpkg-deb -c "$deb" | awk '{print $6}' | tee "$work/content.txt"
for file in ./usr/bin/vistamosaicer ./usr/bin/vistamosaicer-stitch \
            ./usr/share/applications/com.marlox.Vistamosaicer.desktop \
            ./usr/share/metainfo/com.marlox.Vistamosaicer.metainfo.xml \
            ./usr/share/icons/hicolor/256x256/apps/vistamosaicer.png \
            ./usr/share/vistamosaicer/guide/index.html \
            ./usr/share/vistamosaicer/guide/auto-crop.jpg; do
    grep -qx "$file" "$work/content.txt" || fail "the package lacks $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Debian's Qt libraries of the toolkit the build was made with, and none of the other.
case $qt_major in
    5) qt_packages="libqt5core5a libqt5gui5 libqt5widgets5" other_qt=libqt6 ;;
    6) qt_packages="libqt6core6 libqt6gui6 libqt6widgets6" other_qt=libqt5 ;;
    *) fail "unknown Qt major version $qt_major" ;;
esac
for package in $qt_packages libopencv-core406 libopencv-stitching406 libopencv-features2d406; do
    echo "$depends" | grep -q "$package" || fail "the package does not depend on $package"
done
! echo "$depends" | grep -q "$other_qt" || fail "the package depends on $other_qt"
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
case $qt_major in
    5) translations=qttranslations5-l10n ;;
    6) translations=qt6-translations-l10n ;;
esac
[ "$recommends" = "$translations" ] || fail "the package does not recommend $translations"
echo "install and package checks passed"
