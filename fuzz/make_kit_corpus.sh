#!/usr/bin/env bash
# Makes the seed corpora of the kit's fuzz targets with ImageMagick: small files of every variant
# the decoders handle. Usage: fuzz/make_kit_corpus.sh fuzz/seeds   (makes kit_jpeg, kit_png, ...)
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"/kit_{jpeg,png,tiff,gif,detect}
src="-size 23x17 gradient:red-blue"
im() { MAGICK_THREAD_LIMIT=1 /usr/bin/convert $src "$@"; }
im -quality 80 "$out/kit_jpeg/a.jpg"
im -interlace JPEG "$out/kit_jpeg/progressive.jpg"
im -colorspace gray "$out/kit_jpeg/grey.jpg"
im -colorspace cmyk "$out/kit_jpeg/cmyk.jpg"
im png24:"$out/kit_png/rgb.png"
im -alpha set png32:"$out/kit_png/rgba.png"
im -colors 16 png8:"$out/kit_png/palette.png"
im -colorspace gray -depth 4 "$out/kit_png/grey4.png"
im -monochrome "$out/kit_png/bits.png"
im -interlace PNG -depth 16 png48:"$out/kit_png/interlaced16.png"
im "$out/kit_tiff/rgb.tif"
im -compress lzw "$out/kit_tiff/lzw.tif"
im -compress zip -define tiff:tile-geometry=16x16 "$out/kit_tiff/tiled.tif"
im -colors 16 -type palette "$out/kit_tiff/palette.tif"
im -monochrome -depth 1 -compress group4 "$out/kit_tiff/fax.tif"
im -monochrome -depth 1 -define quantum:polarity=min-is-black "$out/kit_tiff/black.tif"
im -colors 32 "$out/kit_gif/a.gif"
im -colors 8 -interlace GIF "$out/kit_gif/interlaced.gif"
cp "$out"/kit_jpeg/a.jpg "$out"/kit_png/rgb.png "$out"/kit_tiff/palette.tif "$out"/kit_gif/a.gif "$out/kit_detect/"
im bmp:"$out/kit_detect/a.bmp"
im pcx:"$out/kit_detect/a.pcx"
im tga:"$out/kit_detect/a.tga"
im psd:"$out/kit_detect/a.psd"
im -monochrome wbmp:"$out/kit_detect/a.wbmp"
