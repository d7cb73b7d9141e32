#!/usr/bin/env bash
# Makes the seed corpora of the kit's fuzz targets with ImageMagick: small files of every variant
# the decoders handle. Usage: fuzz/make_kit_corpus.sh <output folder>
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"/{jpeg,png,tiff,gif,detect}
src="-size 23x17 gradient:red-blue"
im() { MAGICK_THREAD_LIMIT=1 /usr/bin/convert $src "$@"; }
im -quality 80 "$out/jpeg/a.jpg"
im -interlace JPEG "$out/jpeg/progressive.jpg"
im -colorspace gray "$out/jpeg/grey.jpg"
im -colorspace cmyk "$out/jpeg/cmyk.jpg"
im png24:"$out/png/rgb.png"
im -alpha set png32:"$out/png/rgba.png"
im -colors 16 png8:"$out/png/palette.png"
im -colorspace gray -depth 4 "$out/png/grey4.png"
im -monochrome "$out/png/bits.png"
im -interlace PNG -depth 16 png48:"$out/png/interlaced16.png"
im "$out/tiff/rgb.tif"
im -compress lzw "$out/tiff/lzw.tif"
im -compress zip -define tiff:tile-geometry=16x16 "$out/tiff/tiled.tif"
im -colors 16 -type palette "$out/tiff/palette.tif"
im -monochrome -depth 1 -compress group4 "$out/tiff/fax.tif"
im -monochrome -depth 1 -define quantum:polarity=min-is-black "$out/tiff/black.tif"
im -colors 32 "$out/gif/a.gif"
im -colors 8 -interlace GIF "$out/gif/interlaced.gif"
cp "$out"/jpeg/a.jpg "$out"/png/rgb.png "$out"/tiff/palette.tif "$out"/gif/a.gif "$out/detect/"
im bmp:"$out/detect/a.bmp"
im pcx:"$out/detect/a.pcx"
im tga:"$out/detect/a.tga"
im psd:"$out/detect/a.psd"
im -monochrome wbmp:"$out/detect/a.wbmp"
