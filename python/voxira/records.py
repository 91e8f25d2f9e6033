"""The host records that cross the libraries' boundary, laid out as ctypes structures."""

from __future__ import annotations

import ctypes
from ctypes import c_int16, c_int32, c_uint8

VOXIRA_TRUE = -1
VOXIRA_FALSE = 0
# Ends the BSP builds' lists and marks an absent child in the node table.
VOXIRA_NO_NODE = -99
# Device contexts alive at once.
VOXIRA_MAX_SURFACES = 32
# Entries of the BSP node table the builds index: node p holds polygon p.
VOXIRA_NODE_TABLE = 2256
# The incremental build's list: a cut between two checks of its length writes entries
# up to index 2257.
VOXIRA_INSERT_LIST = VOXIRA_NODE_TABLE + 2
# The shading codes of CVIEWREFRESHC.
VOXIRA_SHADING_NONE, VOXIRA_SHADING_LAMBERT, VOXIRA_SHADING_GOURAUD, VOXIRA_SHADING_PHONG = 1, 2, 3, 4
# The names hosts have used all along.
NoNode = VOXIRA_NO_NODE
NODE_TABLE = VOXIRA_NODE_TABLE
# The most a node table can be declared to hold (CBSPNODEROOM): every 16-bit polygon number.
VOXIRA_MAX_NODE_TABLE = 32768


class VertexRecord(ctypes.Structure):
    """One vertex: position in model or view units, normal of unit length 1024."""

    _fields_ = [("x", c_int16), ("y", c_int16), ("z", c_int16),
                ("nx", c_int16), ("ny", c_int16), ("nz", c_int16)]


class PolygonRecord(ctypes.Structure):
    """One convex polygon of 3 to 7 vertices; `last` is the number of vertices - 1."""

    _fields_ = [("last", c_int16), ("vertex", c_int16 * 7), ("hostData", c_uint8 * 4),
                ("colour", c_int16), ("nx", c_int16), ("ny", c_int16), ("nz", c_int16),
                ("minZ", c_int16), ("maxZ", c_int16), ("minX", c_int16), ("maxX", c_int16),
                ("minY", c_int16), ("maxY", c_int16), ("reverseNormals", c_int16)]


class ScreenPoint(ctypes.Structure):
    """One pixel position: column from the left, row from the top."""

    _fields_ = [("x", c_int16), ("y", c_int16)]


class BspNodeRecord(ctypes.Structure):
    """One node of the BSP tree; node p holds polygon p."""

    _fields_ = [("polygon", c_int16), ("front", c_int16), ("back", c_int16)]


class VoxiraRect(ctypes.Structure):
    """A rectangle of pixels: column x, row y (row 0 at the top), width w, height h."""

    _fields_ = [("x", c_int16), ("y", c_int16), ("w", c_int16), ("h", c_int16)]


class VoxiraPoint(ctypes.Structure):
    """A point of a polyline; laid out like the host's screen point."""

    _fields_ = [("x", c_int16), ("y", c_int16)]


# The nine entries M0..M8 that CROTATEZYX writes, 1024 = 1.0.
RotationMatrix = c_int32 * 9

# The layouts the C headers fix: the size of each record and the offset of each field.
# A ctypes layout that differs would hand the libraries shifted fields, so it stops the
# import instead.
LAYOUTS: dict[str, tuple[type, int, dict[str, int]]] = {
    "VertexRecord": (VertexRecord, 12, {"x": 0, "y": 2, "z": 4, "nx": 6, "ny": 8, "nz": 10}),
    "PolygonRecord": (PolygonRecord, 42, {
        "last": 0, "vertex": 2, "hostData": 16, "colour": 20, "nx": 22, "ny": 24, "nz": 26,
        "minZ": 28, "maxZ": 30, "minX": 32, "maxX": 34, "minY": 36, "maxY": 38,
        "reverseNormals": 40}),
    "ScreenPoint": (ScreenPoint, 4, {"x": 0, "y": 2}),
    "BspNodeRecord": (BspNodeRecord, 6, {"polygon": 0, "front": 2, "back": 4}),
    "VoxiraRect": (VoxiraRect, 8, {"x": 0, "y": 2, "w": 4, "h": 6}),
    "VoxiraPoint": (VoxiraPoint, 4, {"x": 0, "y": 2}),
    "RotationMatrix": (RotationMatrix, 36, {}),
}


def layout_faults() -> list[str]:
    """Every size or offset of the structures here that differs from the C layout."""
    faults: list[str] = []
    for name, (kind, size, offsets) in LAYOUTS.items():
        if ctypes.sizeof(kind) != size:
            faults.append(f"{name} is {ctypes.sizeof(kind)} bytes, not {size}")
        for field, offset in offsets.items():
            actual = getattr(kind, field).offset
            if actual != offset:
                faults.append(f"{name}.{field} is at {actual}, not {offset}")
    return faults


def check_layouts() -> None:
    """Raises ImportError when a structure's layout differs from the C header's."""
    faults = layout_faults()
    if faults:
        raise ImportError("voxira: record layouts differ from the C headers: " + "; ".join(faults))
