#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (headless): once against
# Qt 5 in build/, then against Qt 6 in build-qt6/. Fails if either does.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${QT6_BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

# build_and_test DIR QT_MAJOR. Chained with && because set -e does not reach into a function
# whose status is tested.
build_and_test() {
    echo "=== Qt $2, in $1/"
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release -DVISTAMOSAICER_WERROR=ON -DVISTAMOSAICER_QT_MAJOR="$2" &&
        cmake --build "$1" -j"$(nproc)" &&
        (cd "$1" && ctest --output-on-failure -j"$(nproc)")
}

failed=()
build_and_test build 5 || failed+=("Qt 5 (build/)")
build_and_test build-qt6 6 || failed+=("Qt 6 (build-qt6/)")
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]}" >&2
    exit 1
fi
