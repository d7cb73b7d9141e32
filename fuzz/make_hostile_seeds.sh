#!/usr/bin/env bash
# Seeds of inputs that once cost minutes or gigabytes for their size, built here byte by byte in
# small forms of the same shape: a progressive JPEG of hundreds of scans that pass over every block
# (alone and inside an .hpi), intact progressive JPEGs of one coefficient a scan (once refused as
# damaged), an EMF of a small frame holding a far larger RLE bitmap and one of a larger frame, a
# WMF that fills its object table and keeps creating objects, TIFFs of one deflated strip in the
# layouts that were decoded whole (16-bit, planes, CMYK, YCbCr in blocks, turned, 16-bit grey) and
# a G4 fax page, and projects whose stored pictures' PNG headers claim far more than the stored
# sizes; projects whose stored pictures (text objects at the widest, 1-bit PNGs, empty blocks of
# lost pictures) add up to far more than their files, and project heads whose counts or block
# lengths cannot be right.
# Usage: fuzz/make_hostile_seeds.sh fuzz/seeds   (adds to kit_jpeg, hpi, emf, wmf, kit_tiff, project)
set -euo pipefail
out=${1:?output folder}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"/{kit_jpeg,hpi,emf,wmf,kit_tiff,project}

python3 - "$out" "$here/seeds/project/seed-2.cvl" <<'PY'
import struct, sys, zlib
out, project = sys.argv[1], sys.argv[2]

def write(name, data):
    open(f'{out}/{name}', 'wb').write(data)

# Grey progressive JPEG: a DC scan of one bit a block, then AC refinement scans of runs of 16384
# empty blocks.
def scan_bomb(side, scans):
    j = b'\xff\xd8\xff\xdb\x00\x43\x00' + b'\x01' * 64
    j += b'\xff\xc2\x00\x0b\x08' + struct.pack('>HH', side, side) + b'\x01\x01\x11\x00'
    for table, symbol in ((0x00, 0x00), (0x10, 0xE0)):
        j += b'\xff\xc4\x00\x14' + bytes([table, 1]) + bytes(15) + bytes([symbol])
    blocks = (side // 8) ** 2
    j += b'\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00' + bytes(blocks // 8)
    bits = blocks // 16384 * 15
    scan = b'\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x10' + bytes(bits // 8)
    if bits % 8:
        scan += bytes([0xFF >> (bits % 8)])
    return j + scan * scans + b'\xff\xd9'

jpeg = scan_bomb(1024, 400)
write('kit_jpeg/scans-400.jpg', jpeg)
write('hpi/scans-400.hpi', b'\x89HPI' + struct.pack('<6i', 0, 100, 28, len(jpeg), 0, 0) + jpeg)

# EMF: a 100 x 100 frame and one StretchDIBits record of an RLE8 bitmap of side x side, every row
# empty, padded to the length the RLE reader believes such a picture needs (records are whole
# words).
def emf_bitmap(side):
    rle = b'\x00\x00' * side + b'\x00\x01'
    rle += bytes(max(0, side * side // 1024 + 1 - len(rle)))
    rle += bytes(-len(rle) % 4)
    info = struct.pack('<IiiHHIIiiII', 40, side, side, 1, 8, 1, len(rle), 0, 0, 256, 0) + b'\x80' * 1024
    fields = struct.pack('<4i4i2i4IIIii', 0, 0, 99, 99, 0, 0, 0, 0, side, side,
                         80, len(info), 80 + len(info), len(rle), 0, 0x00CC0020, 100, 100)
    record = struct.pack('<II', 81, 8 + len(fields) + len(info) + len(rle)) + fields + info + rle
    end = struct.pack('<5I', 14, 20, 0, 16, 20)
    header = struct.pack('<II4i4iIIIIHHIIIiiii', 1, 88, 0, 0, 99, 99, 0, 0, 2645, 2645, 0x464D4520, 0x10000,
                         88 + len(record) + len(end), 3, 1, 0, 0, 0, 0, 9600, 9600, 2540, 2540)
    return header + record + end

write('emf/rle-bitmap-6000.emf', emf_bitmap(6000))

# Intact progressive JPEGs of 64 x 48 flat grey, one coefficient a scan: all DC differences 0 and
# every block's AC coefficients 0, each AC scan one end-of-band run over all its blocks. Grey: a DC
# scan and 63 AC scans of Y; 4:2:0: an interleaved DC scan, 63 of Y, one of Cb and one of Cr.
def one_coefficient_jpeg(colour):
    j = b'\xff\xd8\xff\xdb\x00\x43\x00' + b'\x01' * 64
    comps = [(1, 0x22 if colour else 0x11)] + ([(2, 0x11), (3, 0x11)] if colour else [])
    j += b'\xff\xc2' + struct.pack('>HBHHB', 8 + 3 * len(comps), 8, 48, 64, len(comps))
    for cid, sampling in comps:
        j += bytes([cid, sampling, 0])
    def table(cls, symbol):  # one code of one bit
        return b'\xff\xc4\x00\x14' + bytes([cls << 4, 1]) + bytes(15) + bytes([symbol])
    def sos(ids, ss, se):
        return b'\xff\xda' + struct.pack('>HB', 6 + 2 * len(ids), len(ids)) + b''.join(
            bytes([i, 0]) for i in ids) + bytes([ss, se, 0])
    def eob_run(blocks):  # symbol and bits of one end-of-band run over `blocks` blocks
        r = blocks.bit_length() - 1
        return r << 4, '0' + format(blocks - (1 << r), '0%db' % r) if r else '0'
    def pad(bits):
        bits += '1' * (-len(bits) % 8)
        return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    j += table(0, 0x00)
    dc_bits = 72 if colour else 48  # one 0 bit a block
    j += sos([c[0] for c in comps], 0, 0) + bytes(dc_bits // 8)
    symbol, bits = eob_run(48)
    j += table(1, symbol)
    for k in range(1, 64):
        j += sos([1], k, k) + pad(bits)
    if colour:
        symbol, bits = eob_run(12)
        j += table(1, symbol)
        for cid in (2, 3):
            j += sos([cid], 1, 63) + pad(bits)
    return j + b'\xff\xd9'

write('kit_jpeg/one-coefficient-scans.jpg', one_coefficient_jpeg(False))
write('kit_jpeg/one-coefficient-scans-420.jpg', one_coefficient_jpeg(True))

# The bitmap drawn over a larger frame: 400 pixels, a bitmap of 1100 x 1100.
def emf_frame_bitmap(frame, side):
    rle = b'\x00\x00' * side + b'\x00\x01'
    rle += bytes(max(0, side * side // 1024 + 1 - len(rle)))
    rle += bytes(-len(rle) % 4)
    info = struct.pack('<IiiHHIIiiII', 40, side, side, 1, 8, 1, len(rle), 0, 0, 256, 0) + b'\x80' * 1024
    fields = struct.pack('<4i4i2i4IIIii', 0, 0, frame - 1, frame - 1, 0, 0, 0, 0, side, side,
                         80, len(info), 80 + len(info), len(rle), 0, 0x00CC0020, frame, frame)
    record = struct.pack('<II', 81, 8 + len(fields) + len(info) + len(rle)) + fields + info + rle
    end = struct.pack('<5I', 14, 20, 0, 16, 20)
    mm = round(frame * 2540 / 96) - 1
    header = struct.pack('<II4i4iIIIIHHIIIiiii', 1, 88, 0, 0, frame - 1, frame - 1, 0, 0, mm, mm, 0x464D4520,
                         0x10000, 88 + len(record) + len(end), 3, 1, 0, 0, 0, 0, 9600, 9600, 2540, 2540)
    return header + record + end

write('emf/frame-bitmap-400.emf', emf_frame_bitmap(400, 1100))

# Placeable WMF of 100 x 100 with `objects` table slots and `creates` brush records.
def wmf_objects(objects, creates):
    place = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 100, 100, 96, 0)
    chk = 0
    for i in range(0, 20, 2):
        chk ^= struct.unpack_from('<H', place, i)[0]
    records = struct.pack('<IHHIHH', 7, 0x02FC, 0, 0x00FF, 0, 0) * creates + struct.pack('<IH', 3, 0)
    head = struct.pack('<HHHIHIH', 1, 9, 0x300, 9 + len(records) // 2, objects, 7, 0)
    return place + struct.pack('<H', chk) + head + records

write('wmf/objects-full.wmf', wmf_objects(500, 1500))

# Little-endian RGBA TIFF of one deflated strip of zeros (alpha not associated).
def one_strip_tiff(width, height, bits):
    strip = zlib.compress(bytes(width * height * 4 * bits // 8), 9)
    bits_at = 8 + 2 + 11 * 12 + 4
    strip_at = bits_at + 8
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 4, bits_at), (259, 3, 1, 8), (262, 3, 1, 2),
               (273, 4, 1, strip_at), (277, 3, 1, 4), (278, 4, 1, height), (279, 4, 1, len(strip)),
               (284, 3, 1, 1), (338, 3, 1, 2)]
    t = b'II*\x00' + struct.pack('<I', 8) + struct.pack('<H', len(entries))
    for tag, kind, count, value in entries:
        t += struct.pack('<HHII', tag, kind, count, value)
    return t + struct.pack('<I', 0) + struct.pack('<4H', bits, bits, bits, bits) + strip

write('kit_tiff/one-strip-rgba.tif', one_strip_tiff(1000, 1000, 8))
write('kit_tiff/one-strip-rgba16.tif', one_strip_tiff(400, 400, 16))

# A little-endian TIFF page of zeros: each plane one deflated strip (`planes` strips of
# `plane_bytes` each), with the tags given (short values) besides its size and strips.
def page_tiff(width, height, plane_bytes, planes, tags, bits_per_sample, raw=None):
    strips = [raw if raw is not None else zlib.compress(bytes(plane_bytes), 9)] * planes
    entries = {256: (4, [width]), 257: (4, [height]), 278: (4, [height])}
    entries.update({tag: (3, values) for tag, values in tags.items()})
    entries[258] = (3, bits_per_sample)
    entries[273] = (4, [0] * planes)
    entries[279] = (4, [len(x) for x in strips])
    count = len(entries)
    extra_at = 8 + 2 + count * 12 + 4
    extra, t = b'', b''
    data_at = extra_at + sum(len(v) * (2 if k == 3 else 4) for k, v in entries.values() if len(v) * (2 if k == 3 else 4) > 4)
    offsets, at = [], data_at
    for x in strips:
        offsets.append(at)
        at += len(x)
    entries[273] = (4, offsets)
    for tag in sorted(entries):
        kind, values = entries[tag]
        packed = b''.join(struct.pack('<H' if kind == 3 else '<I', v) for v in values)
        if len(packed) <= 4:
            t += struct.pack('<HHI', tag, kind, len(values)) + packed + bytes(4 - len(packed))
        else:
            t += struct.pack('<HHII', tag, kind, len(values), extra_at + len(extra))
            extra += packed
    return b'II*\x00' + struct.pack('<IH', 8, count) + t + struct.pack('<I', 0) + extra + b''.join(strips)

side = 300
deflate = {259: [8]}
write('kit_tiff/one-strip-rgb16.tif', page_tiff(side, side, side * side * 6, 1,
      {**deflate, 262: [2], 277: [3], 284: [1]}, [16] * 3))
write('kit_tiff/one-strip-planar-rgba.tif', page_tiff(side, side, side * side, 4,
      {**deflate, 262: [2], 277: [4], 284: [2], 338: [2]}, [8] * 4))
write('kit_tiff/one-strip-cmyk.tif', page_tiff(side, side, side * side * 4, 1,
      {**deflate, 262: [5], 277: [4], 284: [1]}, [8] * 4))
write('kit_tiff/one-strip-ycbcr-420.tif', page_tiff(side, side, (side // 2) ** 2 * 6, 1,
      {**deflate, 262: [6], 277: [3], 284: [1], 530: [2, 2]}, [8] * 3))
write('kit_tiff/one-strip-turned.tif', page_tiff(side, side, side * side * 3, 1,
      {**deflate, 262: [2], 274: [3], 277: [3], 284: [1]}, [8] * 3))
write('kit_tiff/one-strip-grey16.tif', page_tiff(side, side, side * side * 2, 1,
      {**deflate, 262: [1], 277: [1], 284: [1]}, [16]))
# A G4 fax page of white rows: one "vertical 0" bit a row, then the end of the block.
fax_side = 2000
g4 = bytes([0xFF]) * (fax_side // 8) + bytes([0x00, 0x10, 0x01])
write('kit_tiff/g4-fax-page.tif', page_tiff(fax_side, fax_side, 0, 1, {259: [4], 262: [0], 277: [1]}, [1], raw=g4))

# A one-bit grey PNG of width x height, all black.
def blank_png(width, height):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    rows = (b'\x00' + bytes((width + 7) // 8)) * height
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 1, 0, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))

# The project seed with the picture block of the stored size (an object's, or the backdrop's after
# the working size and its flag) replaced by a PNG claiming far more.
def with_png(data, width, height, png):
    at = data.find(b'\x89PNG')
    while at >= 0:
        ints = [struct.unpack_from('<i', data, at - k)[0] for k in (16, 12, 8, 4)]
        if ints[1:3] == [width, height] or ints[0:3] == [width, height, 1]:
            return data[:at - 4] + struct.pack('<i', len(png)) + png + data[at + ints[3]:]
        at = data.find(b'\x89PNG', at + 1)
    raise SystemExit('no picture block of %dx%d' % (width, height))

seed = open(project, 'rb').read()
bomb = blank_png(8000, 8000)
write('project/object-png-bomb.cvl', with_png(seed, 8, 6, bomb))
write('project/backdrop-png-bomb.cvl', with_png(seed, 24, 16, bomb))

# The seed's one object copied `count` times (ids 1..count), its picture block replaced by the
# stored size and `png` (an empty block when None); `text` makes them text objects.
def copies(data, count, width, height, png, text=False):
    block = data.find(b'\x09Corvala3D')
    at = data.find(b'\x89PNG')
    length = struct.unpack_from('<i', data, at - 4)[0]
    head = data[12:at - 12]
    tail = data[at + length:block - 4]            # knock-out and liquify flags, the text block
    assert tail[8:9] == b'\x00'
    if text:
        tail = tail[:8] + b'\x04text' + tail[9:]
    png = png or b''
    out = data[:4] + struct.pack('<i', count)
    for i in range(1, count + 1):
        out += struct.pack('<i', i) + head + struct.pack('<iii', width, height, len(png)) + png + tail
    return out + data[block - 4:]

write('project/text-objects.cvl', copies(seed, 2, 8192, 2000, blank_png(8192, 2000), text=True))
write('project/one-bit-pictures.cvl', copies(seed, 20, 1000, 1000, blank_png(1000, 1000)))
write('project/lost-pictures.cvl', copies(seed, 20, 1000, 1000, None))
# A million objects announced in a file of a few records; a picture block longer than any PNG of
# its picture.
write('project/object-count.cvl', seed[:4] + struct.pack('<i', 1000000) + seed[8:])
write('project/block-longer-than-picture.cvl', copies(seed, 1, 1, 1, bytes(66000)))
PY
