#!/usr/bin/env bash
# Seed corpora for the decoders of the kit's own codecs: small files of each variant, made with
# ImageMagick, plus metafiles built here byte by byte.
# Usage: fuzz/make_kitown_seeds.sh fuzz/seeds   (makes bmp, pcx, ...)
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"/{bmp,pcx,tga,psd,wbmp,wmf,emf,pcd}
src=$(mktemp --suffix=.ppm)
trap 'rm -f "$src"' EXIT
convert -size 13x7 gradient:red-blue -fill green -draw 'point 3,3' "$src"

im() { convert "$src" "$@"; }
im -monochrome bmp3:"$out/bmp/1.bmp"
im -colors 12 -type Palette bmp3:"$out/bmp/4.bmp"
im -colors 40 -type Palette bmp3:"$out/bmp/8.bmp"
im -colors 40 -type Palette -compress RLE bmp3:"$out/bmp/8rle.bmp"
im -type TrueColor bmp3:"$out/bmp/24.bmp"
im -alpha set bmp:"$out/bmp/32.bmp"
im -define bmp:subtype=RGB565 bmp:"$out/bmp/16.bmp"
im -type TrueColor bmp2:"$out/bmp/os2.bmp"
im -colors 40 -type Palette pcx:"$out/pcx/8.pcx"
im -type TrueColor pcx:"$out/pcx/24.pcx"
im -colors 40 -type Palette -compress None tga:"$out/tga/1.tga"
im -colors 40 -type Palette -compress RLE tga:"$out/tga/9.tga"
im -type TrueColor -compress RLE tga:"$out/tga/10.tga"
im -type Grayscale -compress RLE tga:"$out/tga/11.tga"
im -alpha set -compress None tga:"$out/tga/32.tga"
im -type Grayscale -compress RLE psd:"$out/psd/grey.psd"
im -type TrueColor -compress None psd:"$out/psd/rgb.psd"
im -type TrueColor -depth 16 -compress RLE psd:"$out/psd/rgb16.psd"
im -colorspace CMYK -compress RLE psd:"$out/psd/cmyk.psd"
im -monochrome wbmp:"$out/wbmp/a.wbmp"
convert -size 768x512 gradient:yellow-blue pcd:"$out/pcd/a.pcd"

python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
dib = struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0) + bytes([0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0])
def rec(f, *words, tail=b''):
    body = b''.join(struct.pack('<h', w) for w in words) + tail
    return struct.pack('<IH', 3 + len(body) // 2, f) + body
recs = rec(0x020B, 0, 0) + rec(0x020C, 20, 20) + rec(0x02FC, 0, 0x00FF, 0, 0) + rec(0x012D, 0) \
     + rec(0x02FA, 0, 2, 0, 0, 0) + rec(0x012D, 1) + rec(0x041B, 8, 8, 2, 2) + rec(0x0324, 3, 10, 2, 18, 2, 10, 9) \
     + rec(0x0538, 2, 3, 3, 0, 0, 5, 0, 0, 5, 12, 12, 19, 12, 12, 19) + rec(0x0418, 19, 19, 12, 12) \
     + rec(0x0214, 15, 1) + rec(0x0213, 15, 18) + rec(0x0F43, 0x20, 0xCC, 0, 2, 2, 0, 0, 6, 6, 12, 2, tail=dib) + rec(0)
head = struct.pack('<HHHIHIH', 1, 9, 0x300, 9 + len(recs) // 2, 4, 64, 0)
place = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 20, 20, 96, 0)
chk = 0
for i in range(0, 20, 2):
    chk ^= struct.unpack_from('<H', place, i)[0]
open(out + '/wmf/a.wmf', 'wb').write(place + struct.pack('<H', chk) + head + recs)
def emr(t, *vals, tail=b''):
    body = b''.join(struct.pack('<i', v) for v in vals) + tail
    return struct.pack('<II', t, 8 + len(body)) + body
body = emr(39, 1, 0, 0x0000FF, 0) + emr(37, 1) + emr(37, -2147483640) + emr(43, 2, 2, 8, 8) \
     + emr(86, 0, 0, 0, 0, 3, tail=struct.pack('<6h', 10, 2, 18, 2, 10, 9)) + emr(38, 2, 0, 2, 0, 0xFF0000) + emr(37, 2) \
     + emr(27, 1, 15) + emr(54, 18, 15) + emr(42, 12, 12, 19, 19) \
     + emr(81, 0, 0, 0, 0, 12, 2, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0xCC0020, 6, 6, tail=dib) + emr(14, 0, 16, 20)
header = struct.pack('<II4i4iIIIIHHIIIiiii', 1, 88, 0, 0, 19, 19, 0, 0, 529, 529, 0x464D4520, 0x10000, 88 + len(body), 12, 3, 0, 0, 0, 0, 9600, 9600, 2540, 2540)
open(out + '/emf/a.emf', 'wb').write(header + body)
PY
echo "seeds in $out"
