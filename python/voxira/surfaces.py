"""Pythonic helpers over the raw exports: record arrays, frame bitmaps and device contexts."""

from __future__ import annotations

import ctypes
from collections.abc import Iterable, Sequence
from ctypes import c_int16, c_int32, c_uint8
from typing import Any

from .library import EXPORTS
from .records import (NODE_TABLE, NoNode, BspNodeRecord, PolygonRecord, ScreenPoint, VertexRecord,
                      VoxiraRect)


def array(kind: type, count_or_values: int | Iterable[Any]) -> ctypes.Array:
    """A zeroed ctypes array of `count` elements of `kind`, or one holding `values`."""
    if isinstance(count_or_values, int):
        return (kind * count_or_values)()
    values = list(count_or_values)
    return (kind * len(values))(*values)


def int16_array(count_or_values: int | Iterable[int]) -> ctypes.Array:
    """An int16_t array: a list, a counter or any other 16-bit in-out parameter."""
    return array(c_int16, count_or_values)


def int32_array(count_or_values: int | Iterable[int]) -> ctypes.Array:
    """An int32_t array: trig tables, the rotation matrix, the IntensityTable."""
    return array(c_int32, count_or_values)


def vertex_array(count: int, records: Iterable[Sequence[int]] = ()) -> ctypes.Array:
    """`count` VertexRecords, the first ones set from (x, y, z, nx, ny, nz) tuples."""
    out = (VertexRecord * count)()
    for i, fields in enumerate(records):
        out[i] = VertexRecord(*fields)
    return out


def polygon(vertex: Sequence[int], colour: int, normal: Sequence[int] = (0, 0, 0),
            reverse_normals: int = 0) -> PolygonRecord:
    """A PolygonRecord over 3 to 7 vertex numbers; the extents are left for CPOLYMAXMIN."""
    if not 3 <= len(vertex) <= 7:
        raise ValueError(f"a polygon has 3 to 7 vertices, not {len(vertex)}")
    p = PolygonRecord()
    p.last = len(vertex) - 1
    p.vertex[: len(vertex)] = list(vertex)
    p.colour = colour
    p.nx, p.ny, p.nz = normal
    p.reverseNormals = reverse_normals
    return p


def polygon_array(count: int, records: Iterable[PolygonRecord] = ()) -> ctypes.Array:
    """`count` PolygonRecords, the first ones copied from `records`."""
    out = (PolygonRecord * count)()
    for i, record in enumerate(records):
        out[i] = record
    return out


def point_array(count: int) -> ctypes.Array:
    """`count` ScreenPoints for CCONVERTSCREEN to fill."""
    return (ScreenPoint * count)()


def node_array(count: int = NODE_TABLE) -> ctypes.Array:
    """A BSP node table with every entry absent (NoNode), as the builds expect it."""
    out = (BspNodeRecord * count)()
    for node in out:
        node.polygon = node.front = node.back = NoNode
    return out


def palette_bytes(colours: Iterable[Sequence[int]]) -> ctypes.Array:
    """256 (red, green, blue) entries as the 768 bytes a device context copies."""
    colours = list(colours)
    if not all(len(colour) == 3 for colour in colours):
        raise ValueError("a palette colour is a (red, green, blue) triple")
    return _palette([channel for colour in colours for channel in colour])


def _palette(palette: Iterable[int]) -> ctypes.Array:
    """The 768 palette bytes as the exports take them, from bytes, a ctypes array or a list.

    The libraries read 768 bytes whatever they are handed, so every palette is held to
    that here; the device context copies them.
    """
    flat = list(palette)
    if len(flat) != 768:
        raise ValueError(f"a palette is 256 colours of 3 bytes, not {len(flat)} bytes")
    if not all(isinstance(channel, int) and 0 <= channel <= 255 for channel in flat):
        raise ValueError("a palette's bytes are 0 to 255")
    return (c_uint8 * 768)(*flat)


class FrameBitmap:
    """An 8-bit bitmap in a bytearray, described as the painters and device contexts see it.

    `dib_height` > 0 stores the rows bottom-up, 0 or below top-down (the default, with
    as many rows as the picture); `pitch` defaults to the width rounded up to 4 bytes.
    It holds |dib_height| rows, and never fewer than the height - 3 that fills paint.
    """

    def __init__(self, width: int, height: int, dib_height: int | None = None,
                 pitch: int | None = None) -> None:
        if width <= 0 or height <= 0:
            raise ValueError(f"a bitmap needs positive sides, not {width}x{height}")
        self.width = width
        self.height = height
        self.dib_height = -height if dib_height is None else dib_height
        self.pitch = (width + 3) & ~3 if pitch is None else pitch
        if self.pitch < width:
            raise ValueError(f"pitch {self.pitch} is shorter than a row of {width}")
        self.stored_rows = max(abs(self.dib_height), height - 3)
        self.data = bytearray(self.stored_rows * self.pitch)
        # Shares the bytearray's memory: what the libraries paint shows in `data`.
        self.bits = (c_uint8 * len(self.data)).from_buffer(self.data)

    def row_offset(self, y: int) -> int:
        """Where picture row y (0 at the top) starts in `data`."""
        if self.dib_height > 0:
            return (self.dib_height - 1 - y) * self.pitch
        return y * self.pitch

    def pixel(self, x: int, y: int) -> int:
        """The palette index at column x of picture row y."""
        return self.data[self.row_offset(y) + x]

    def picture(self, rows: int | None = None) -> bytes:
        """The first `rows` picture rows (all stored ones by default), top-down, `width` bytes each."""
        count = min(self.height, self.stored_rows) if rows is None else rows
        return b"".join(bytes(self.data[self.row_offset(y): self.row_offset(y) + self.width])
                        for y in range(count))


class DeviceContext:
    """A device context over a FrameBitmap, destroyed on leaving a `with` block.

    The handle is what the rendering exports take as `dc` or `windowDc`. The bitmap is
    kept referenced for as long as the device context lives.
    """

    def __init__(self, bitmap: FrameBitmap, palette: ctypes.Array | bytes, window: bool = False) -> None:
        create = EXPORTS["voxira_create_window_dc" if window else "voxira_create_bitmap_dc"]
        self.bitmap = bitmap
        self.handle: int = create(bitmap.height, bitmap.width, bitmap.dib_height, bitmap.pitch, bitmap.bits,
                                  _palette(palette))
        if not self.handle:
            raise RuntimeError("voxira: no device context: the table of 32 is full or the bitmap is unusable")

    def destroy(self) -> None:
        """Ends the device context; later calls on it fail. Safe to call twice."""
        if self.handle:
            EXPORTS["voxira_destroy_dc"](self.handle)
            self.handle = 0

    def set_palette(self, palette: ctypes.Array | bytes) -> bool:
        """Replaces the palette (256 colours, 768 bytes)."""
        return bool(EXPORTS["voxira_set_palette"](self.handle, _palette(palette)))

    def last_copy_rect(self) -> VoxiraRect | None:
        """The rectangle the last copy into this device context wrote, None when it cannot tell."""
        rect = VoxiraRect()
        return rect if EXPORTS["voxira_last_copy_rect"](self.handle, ctypes.byref(rect)) else None

    def __enter__(self) -> DeviceContext:
        return self

    def __exit__(self, *exc: object) -> None:
        self.destroy()
