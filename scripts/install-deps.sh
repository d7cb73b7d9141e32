#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need.
# Idempotent and quiet when everything is already present.
#   --bench   also install the peer libraries the benchmarks compare against
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang
  # Qt 6: widgets, printing, image formats for the offscreen platform
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libgl-dev
  # image libraries
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev libraw-dev
  # text on images
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-wine
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev imagemagick libtiff-tools
)

if [[ "${1:-}" == "--bench" ]]; then
  packages+=(libvips-dev libopencv-dev libopencv-stitching-dev libmaxflow-dev libfftw3-dev)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
