# Sourced by run.sh and test.sh: the Debian packages the build, the app and the tests need,
# and a function that installs whichever of them are missing.

# qttranslations5-l10n: the toolkit's own catalogues, for its dialogs in the user's language.
BUILD_PACKAGES=(cmake make g++ pkg-config qtbase5-dev qttools5-dev qttools5-dev-tools libopencv-dev
    libjpeg62-turbo-dev libpng-dev libtiff-dev libexiv2-dev libceres-dev libheif-dev libraw-dev
    libeigen3-dev qttranslations5-l10n)
# The same build against Qt 6 (-DVISTAMOSAICER_QT_MAJOR=6); ./test.sh builds and tests both.
QT6_BUILD_PACKAGES=(qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev qt6-translations-l10n)
# heif-enc (libheif-examples) makes the tests' HEIF photos; script (bsdutils) gives the command
# line a terminal.
TEST_PACKAGES=(xvfb xauth desktop-file-utils appstream dpkg-dev file libimage-exiftool-perl libheif-examples
    bsdutils)

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Run as root or install sudo to install: ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
