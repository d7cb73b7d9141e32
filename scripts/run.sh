#!/usr/bin/env bash
# Builds Corvala (release with debug information) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVALA_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
if [[ -x "$build/app/corvala" ]]; then
  exec "$build/app/corvala" "$@"
fi
echo "The application itself is not built yet: only its libraries are." >&2
