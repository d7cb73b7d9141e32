#!/usr/bin/env bash
# Builds Corvala and runs every test, in one or both configurations:
#   CORVALA_TEST_CONFIG=sanitize (default)  Debug at -O1 with AddressSanitizer and UBSan, in build-test
#   CORVALA_TEST_CONFIG=release             Release at -O3, as a packager builds it, in build-release,
#                                           with the benchmarks built too (not run), so a change of an
#                                           interface cannot leave them broken unseen
#   CORVALA_TEST_CONFIG=all                 both, sanitizers first (what CI runs)
# Usage: scripts/test.sh [extra ctest arguments]   (CORVALA_JOBS=N limits build and test jobs;
# CORVALA_TEST_BUILD overrides the build folder of a single configuration)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${CORVALA_JOBS:-$(nproc)}
config=${CORVALA_TEST_CONFIG:-sanitize}
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

run() { # name build-folder cmake-options...
  local name=$1 build=$2
  shift 2
  echo "test.sh: $name build in $build"
  cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
  (cd "$build" && ctest -j "$jobs" --output-on-failure "${ctest_args[@]}")
}

ctest_args=("$@")
sanitize() {
  run sanitizer "${CORVALA_TEST_BUILD:-$root/build-test}" -DCMAKE_BUILD_TYPE=Debug -DCORVALA_SANITIZE=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
}
release() {
  run release "${CORVALA_TEST_BUILD:-$root/build-release}" -DCMAKE_BUILD_TYPE=Release -DCORVALA_SANITIZE=OFF \
      -DCORVALA_BENCH=ON
}

case "$config" in
sanitize) sanitize ;;
release) release ;;
all)
  if [[ -n "${CORVALA_TEST_BUILD:-}" ]]; then
    echo "test.sh: CORVALA_TEST_BUILD names one build folder; it cannot hold both configurations" >&2
    exit 2
  fi
  sanitize
  release
  ;;
*) echo "test.sh: CORVALA_TEST_CONFIG must be sanitize, release or all (not '$config')" >&2; exit 2 ;;
esac
