"""Reads 8-bit palette PNG files back to RGB pixels, for comparing frames."""

from __future__ import annotations

import struct
import zlib


def _paeth(a: int, b: int, c: int) -> int:
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(data: bytes, width: int, height: int) -> bytes:
    """The rows of palette indices in a PNG's image data, every one of the five filter types undone."""
    out = bytearray()
    previous = bytearray(width)
    at = 0
    for _ in range(height):
        kind = data[at]
        row = bytearray(data[at + 1: at + 1 + width])
        at += 1 + width
        if kind == 0:
            out += row
            previous = row
            continue
        for i in range(width):
            left = row[i - 1] if i else 0
            up = previous[i]
            corner = previous[i - 1] if i else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                row[i] = (row[i] + _paeth(left, up, corner)) & 0xFF
            else:
                raise ValueError(f"unknown PNG filter type {kind}")
        out += row
        previous = row
    return bytes(out)


def read_rgb(path: str) -> tuple[int, int, bytes]:
    """Width, height and the pixels as RGB triples, top-down, of an 8-bit palette PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG file")
    at, idat, palette = 8, b"", b""
    width = height = 0
    while at < len(data):
        (length,) = struct.unpack(">I", data[at: at + 4])
        kind, body = data[at + 4: at + 8], data[at + 8: at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0 or colour_type != 3:
                raise ValueError(f"{path}: only 8-bit, non-interlaced palette images are read")
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    indices = unfilter(zlib.decompress(idat), width, height)
    colours = [palette[i * 3: i * 3 + 3] for i in range(256)]
    return width, height, b"".join(colours[index] for index in indices)
