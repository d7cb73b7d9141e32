#!/usr/bin/env bash
# Builds Corvala with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# Usage: scripts/test.sh [extra ctest arguments]   (CORVALA_JOBS=N limits build and test jobs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVALA_TEST_BUILD:-$root/build-test}
jobs=${CORVALA_JOBS:-$(nproc)}
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVALA_SANITIZE=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest -j "$jobs" --output-on-failure "$@"
