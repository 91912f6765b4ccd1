"""Reads the pixels of a PNG file with the standard library only.

Handles what ImageMagick's `import` and Qt write: non-interlaced files of colour type 0 (grey),
2 (RGB), 3 (palette), 4 (grey + alpha) and 6 (RGBA), 1 to 16 bits per sample. Alpha is dropped;
16-bit samples keep their high byte. The result is (width, height, bytes) with 3 bytes per pixel,
row after row.
"""

import struct
import zlib
from itertools import accumulate


def _chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos = 8
    while pos + 8 <= len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IEND":
            return


def _add_bytes(a, b):
    """Byte-wise (a + b) mod 256 of two equal-length byte strings, without a loop per byte."""
    n = len(a)
    x = int.from_bytes(a, "big")
    y = int.from_bytes(b, "big")
    low = int.from_bytes(b"\x7f" * n, "big")
    high = int.from_bytes(b"\x80" * n, "big")
    s = ((x & low) + (y & low)) ^ ((x ^ y) & high)
    return s.to_bytes(n, "big")


def _unfilter(raw, height, stride, bpp):
    rows = []
    prev = bytes(stride)
    pos = 0
    for _ in range(height):
        ftype = raw[pos]
        line = raw[pos + 1:pos + 1 + stride]
        pos += 1 + stride
        if ftype == 0:
            cur = bytes(line)
        elif ftype == 1:  # Sub: a running sum per sample position
            cur = bytearray(stride)
            for c in range(bpp):
                cur[c::bpp] = bytes(v & 255 for v in accumulate(line[c::bpp]))
            cur = bytes(cur)
        elif ftype == 2:  # Up
            cur = _add_bytes(line, prev)
        elif ftype == 3:  # Average
            cur = bytearray(stride)
            for i in range(stride):
                left = cur[i - bpp] if i >= bpp else 0
                cur[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
            cur = bytes(cur)
        elif ftype == 4:  # Paeth
            cur = bytearray(stride)
            for i in range(stride):
                a = cur[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                if pa <= pb and pa <= pc:
                    pred = a
                elif pb <= pc:
                    pred = b
                else:
                    pred = c
                cur[i] = (line[i] + pred) & 255
            cur = bytes(cur)
        else:
            raise ValueError("bad PNG filter type %d" % ftype)
        rows.append(cur)
        prev = cur
    return rows


def _samples(row, depth, count):
    """The first `count` samples of a row of packed samples of 1, 2 or 4 bits."""
    per_byte = 8 // depth
    mask = (1 << depth) - 1
    out = bytearray(count)
    for i in range(count):
        byte = row[i // per_byte]
        shift = 8 - depth * (i % per_byte + 1)
        out[i] = (byte >> shift) & mask
    return out


def _spread(r, g, b):
    rgb = bytearray(len(r) * 3)
    rgb[0::3] = r
    rgb[1::3] = g
    rgb[2::3] = b
    return rgb


def _channel_table(palette, channel):
    table = bytearray(256)
    for i in range(len(palette) // 3):
        table[i] = palette[3 * i + channel]
    return bytes(table)


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    idat = []
    palette = None
    header = None
    for kind, body in _chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat.append(body)
    if header is None:
        raise ValueError("PNG without IHDR")
    width, height, depth, ctype, _, _, interlace = header
    if interlace:
        raise ValueError("interlaced PNG not supported")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    bpp = max(1, bits // 8)
    rows = _unfilter(zlib.decompress(b"".join(idat)), height, stride, bpp)

    tables = [_channel_table(palette, c) for c in range(3)] if ctype == 3 else None
    out = bytearray()
    for row in rows:
        if ctype == 3:
            idx = bytes(row[:width]) if depth == 8 else bytes(_samples(row, depth, width))
            out += _spread(*(idx.translate(t) for t in tables))
            continue
        if depth == 16:
            row = row[0::2]
        elif depth < 8:
            scale = 255 // ((1 << depth) - 1)
            row = bytes(v * scale for v in _samples(row, depth, width))
        if ctype == 0:
            out += _spread(row, row, row)
        elif ctype == 2:
            out += row
        elif ctype == 4:
            out += _spread(row[0::2], row[0::2], row[0::2])
        else:  # 6: drop alpha
            out += _spread(row[0::4], row[1::4], row[2::4])
    return width, height, bytes(out)
