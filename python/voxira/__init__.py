"""Voxira from Python: the host records, every export of the three libraries, and helpers."""

from __future__ import annotations

from .records import (NODE_TABLE, NoNode, VOXIRA_FALSE, VOXIRA_MAX_SURFACES, VOXIRA_TRUE,
                      BspNodeRecord, PolygonRecord, RotationMatrix, ScreenPoint, VertexRecord,
                      VoxiraRect)
from .library import EXPORTS, LIBRARIES
from . import checked
from .surfaces import (DeviceContext, FrameBitmap, array, int16_array, int32_array, node_array,
                       palette_bytes, point_array, polygon, polygon_array, vertex_array)

# The raw exports under their own names: voxira.CROTATEZYX, voxira.voxira_destroy_dc, ...
# They check nothing; voxira.checked holds the same calls with their arguments checked.
globals().update(EXPORTS)

__all__ = ["NODE_TABLE", "NoNode", "VOXIRA_FALSE", "VOXIRA_MAX_SURFACES", "VOXIRA_TRUE",
           "BspNodeRecord", "PolygonRecord", "RotationMatrix", "ScreenPoint", "VertexRecord",
           "VoxiraRect", "EXPORTS", "LIBRARIES", "checked", "DeviceContext", "FrameBitmap", "array",
           "int16_array", "int32_array", "node_array", "palette_bytes", "point_array", "polygon",
           "polygon_array", "vertex_array", *EXPORTS]
