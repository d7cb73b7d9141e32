#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need, then checks that
# ImageMagick reads and writes every format the tests compare our files with.
# Idempotent and quiet when everything is already present.
#   --bench   also install the peer libraries the benchmarks compare against
#   --fuzz    also install clang and its libFuzzer runtime (see the README's fuzzing notes)
#   --display also install a virtual display, xdotool and a window manager, to run the program
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config
  # Qt 6: widgets, printing, image formats for the offscreen platform
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libgl-dev
  # the X keyboard extension, for the Scroll Lock indicator
  libx11-dev
  # image libraries
  zlib1g-dev libdeflate-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev libraw-dev
  # text on images
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-wine
  # tests and benchmarks; ImageMagick's WMF reader (through libwmf) is in its "extra" coders,
  # which apt would bring only as a recommendation
  libgtest-dev libgmock-dev libbenchmark-dev imagemagick libmagickcore-6.q16-6-extra libtiff-tools
)

for option in "$@"; do
  case "$option" in
  --bench) packages+=(libvips-dev libopencv-dev libopencv-stitching-dev libmaxflow-dev libfftw3-dev) ;;
  --fuzz) packages+=(clang libclang-rt-14-dev) ;;
  # running the program on a virtual display; without a window manager a window asked to open
  # maximised keeps its normal size
  --display) packages+=(xvfb xdotool openbox) ;;
  *) echo "install-deps: unknown option $option (known: --bench, --fuzz, --display)" >&2; exit 2 ;;
  esac
done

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

# The formats the tests hand to ImageMagick or take from it (format:modes it must offer) and the
# package whose coder provides each. A coder can be missing while its package is installed (a
# broken or partial install): the check names what to reinstall.
required=(
  BMP:rw BMP2:rw BMP3:rw GIF:rw JPEG:rw JPS:rw PCD:rw PCX:rw PNG:rw PNG8:rw PNG24:rw PNG32:rw
  PNG48:rw PPM:rw PSD:rw RGB:rw RGBA:rw GRAY:rw TGA:rw TIFF:rw WBMP:rw WMF:r
)
coder_package() {
  case "$1" in
  WMF) echo "libmagickcore-6.q16-6-extra (with libwmflite-0.2-7)" ;;
  *) echo "libmagickcore-6.q16-6" ;;
  esac
}

formats=$(/usr/bin/convert -list format 2>/dev/null || true)
if [[ -z "$formats" ]]; then
  echo "install-deps: /usr/bin/convert does not run: reinstall the imagemagick package" >&2
  exit 1
fi
failed=0
for entry in "${required[@]}"; do
  name=${entry%%:*} modes=${entry#*:}
  # A line of the list: name (with * when it is a module), module, modes (r, w, +), description.
  offered=$(awk -v n="$name" '{f=$1; sub(/\*$/, "", f)} f == n {print $3; exit}' <<<"$formats")
  ok=1
  [[ -n "$offered" ]] || ok=0
  [[ "$modes" != *r* || "$offered" == r* ]] || ok=0
  [[ "$modes" != *w* || "$offered" == ?w* ]] || ok=0
  if ((!ok)); then
    what="read"
    [[ "$modes" == rw ]] && what="read and write"
    echo "install-deps: ImageMagick cannot $what $name (it offers '${offered:-nothing}'): install or reinstall $(coder_package "$name")" >&2
    failed=1
  fi
done
if ((failed)); then
  exit 1
fi
