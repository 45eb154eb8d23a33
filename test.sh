#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (headless).
#   ./test.sh              against Qt 5 in build/, then against Qt 6 in build-qt6/; fails if
#                          either does
#   ./test.sh --sanitize   against Qt 5 with AddressSanitizer and UndefinedBehaviorSanitizer, in
#                          build-sanitize/
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${QT6_BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

# build_and_test DIR QT_MAJOR [CMAKE_OPTION...]. Chained with && because set -e does not reach
# into a function whose status is tested.
build_and_test() {
    local dir=$1 qt=$2
    shift 2
    echo "=== Qt $qt, in $dir/"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVISTAMOSAICER_WERROR=ON -DVISTAMOSAICER_QT_MAJOR="$qt" "$@" &&
        cmake --build "$dir" -j"$(nproc)" &&
        (cd "$dir" && ctest --output-on-failure -j"$(nproc)")
}

if [ "${1:-}" = "--sanitize" ]; then
    # Every finding ends the program. Memory that Qt and the libraries below it keep until exit
    # is listed, with the reasons, in the suppression file. LeakSanitizer's tracer can crash at
    # exit on threads that the library's TBB started when it scans their thread-local storage;
    # use_tls=0 leaves that out.
    export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1
    export LSAN_OPTIONS=suppressions=$PWD/tools/sanitizers/lsan.supp:use_tls=0:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1
    build_and_test build-sanitize 5 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTAMOSAICER_SANITIZE=ON
    exit
elif [ $# -gt 0 ]; then
    echo "usage: $0 [--sanitize]" >&2
    exit 2
fi

failed=()
build_and_test build 5 || failed+=("Qt 5 (build/)")
build_and_test build-qt6 6 || failed+=("Qt 6 (build-qt6/)")
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]}" >&2
    exit 1
fi
