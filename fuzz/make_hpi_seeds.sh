#!/usr/bin/env bash
# Seeds of the .hpi reader's fuzz target: a JPEG picture and a PNG mask behind the reader's
# header, made with ImageMagick. Usage: fuzz/make_hpi_seeds.sh fuzz/seeds   (makes hpi)
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out/hpi"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
im() { MAGICK_THREAD_LIMIT=1 /usr/bin/convert "$@"; }
im -size 19x11 gradient:red-blue -quality 70 "$tmp/rgb.jpg"
im -size 19x11 gradient:white-gray -colorspace gray "$tmp/grey.jpg"
im -size 19x11 xc:black -fill red -draw 'rectangle 4,2 14,8' png24:"$tmp/mask.png"
im -size 7x5 xc:red png24:"$tmp/small.png"

python3 - "$tmp" "$out/hpi" <<'PY'
import struct, sys
tmp, out = sys.argv[1], sys.argv[2]
def read(name):
    return open(f'{tmp}/{name}', 'rb').read()
def hpi(jpeg, png, version=100):
    head = b'\x89HPI' + struct.pack('<6i', 0, version, 28, len(jpeg), 28 + len(jpeg), len(png))
    return head + jpeg + png
seeds = {
    'masked.hpi': hpi(read('rgb.jpg'), read('mask.png')),
    'grey.hpi': hpi(read('grey.jpg'), read('mask.png')),
    'no-mask.hpi': hpi(read('rgb.jpg'), b''),
    'mask-other-size.hpi': hpi(read('rgb.jpg'), read('small.png')),
}
for name, data in seeds.items():
    open(f'{out}/{name}', 'wb').write(data)
PY
echo "seeds in $out/hpi"
