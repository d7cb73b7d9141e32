#!/usr/bin/env bash
# Builds the benchmarks in Release with their peer libraries and runs them.
# Usage: scripts/bench.sh [benchmark program] [google-benchmark arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --bench
build=${CORVALA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALA_TESTS=OFF -DCORVALA_BENCH=ON \
      -DCORVALA_GUI=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
if [[ $# -gt 0 ]]; then
  prog=$1; shift
  exec "$build/bench/$prog" "$@"
fi
for b in "$build"/bench/bench_*; do
  [[ -x "$b" ]] && "$b"
done
