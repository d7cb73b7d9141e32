#!/usr/bin/env bash
# Builds the benchmarks in Release with their peer libraries and runs them.
# Usage: scripts/bench.sh [benchmark program] [google-benchmark arguments]
#        scripts/bench.sh --pairs [level] [program ...]
# --pairs runs every pair benchmark (ours beside a peer; or only the programs named) with our
# vector paths and the peers' capped at `level` (CORVALA_SIMD: scalar, sse2, sse41, avx2, avx512;
# default avx2), the one-thread cases pinned to one core (CORVALA_BENCH_CORE, default 7) with
# CORVALA_THREADS=1, the others on all cores, and prints their ratios as a Markdown table (the
# JSON of each run stays in $build/pairs-<level>/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --bench
build=${CORVALA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALA_TESTS=OFF -DCORVALA_BENCH=ON \
      -DCORVALA_GUI=OFF >/dev/null
cmake --build "$build" -j "${CORVALA_BUILD_JOBS:-$(nproc)}"
if [[ $# -gt 0 && $1 == --pairs ]]; then
  shift
  level=avx2
  if [[ $# -gt 0 && $1 =~ ^(scalar|sse2|sse41|avx2|avx512)$ ]]; then
    level=$1; shift
  fi
  programs=("$@")
  if [[ ${#programs[@]} -eq 0 ]]; then
    programs=(bench_blend bench_blur bench_browser bench_colortables bench_composition bench_fft bench_imagefile
              bench_kit_codecs bench_maskops bench_maxflow bench_overlays bench_pyramid bench_resample
              bench_segmenter bench_stereo bench_thumbstrip bench_warp bench_workspace)
  fi
  core=${CORVALA_BENCH_CORE:-7}
  out="$build/pairs-$level"
  mkdir -p "$out"
  tables=()
  for p in "${programs[@]}"; do
    exe="$build/bench/$p"
    [[ -x $exe ]] || { echo "$p: not built, skipped" >&2; continue; }
    # The one-thread cases pinned, then the others; a run whose filter matches nothing writes no
    # table.
    rm -f "$out/$p.1thread.json" "$out/$p.all.json"
    echo "== $p at $level: one thread on core $core (load $(cut -d' ' -f1 /proc/loadavg))" >&2
    CORVALA_SIMD=$level CORVALA_THREADS=1 taskset -c "$core" "$exe" --benchmark_filter=1thread \
      --benchmark_out="$out/$p.1thread.json" --benchmark_out_format=json >&2 || true
    echo "== $p at $level: the other cases (load $(cut -d' ' -f1 /proc/loadavg))" >&2
    CORVALA_SIMD=$level "$exe" --benchmark_filter=-1thread \
      --benchmark_out="$out/$p.all.json" --benchmark_out_format=json >&2 || true
    tables+=("$p=$out/$p.1thread.json" "$p=$out/$p.all.json")
  done
  echo
  echo "Pair benchmarks at CORVALA_SIMD=$level, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
  python3 "$root/bench/pair_table.py" "${tables[@]}"
  exit 0
fi
if [[ $# -gt 0 ]]; then
  prog=$1; shift
  exec "$build/bench/$prog" "$@"
fi
for b in "$build"/bench/bench_*; do
  [[ -x "$b" ]] && "$b"
done
