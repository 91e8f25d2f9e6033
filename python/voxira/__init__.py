"""Voxira from Python: the host records, every export of the three libraries, and helpers."""

from __future__ import annotations

from .records import (VOXIRA_MAX_NODE_TABLE, NODE_TABLE, NoNode, VOXIRA_FALSE, VOXIRA_INSERT_LIST, VOXIRA_MAX_SURFACES,
                      VOXIRA_NO_NODE, VOXIRA_NODE_TABLE, VOXIRA_SHADING_GOURAUD, VOXIRA_SHADING_LAMBERT,
                      VOXIRA_SHADING_NONE, VOXIRA_SHADING_PHONG, VOXIRA_TRUE,
                      BspNodeRecord, PolygonRecord, RotationMatrix, ScreenPoint, VertexRecord,
                      VoxiraRect)
from .library import EXPORTS, LIBRARIES
from . import checked
from .surfaces import (DeviceContext, FrameBitmap, array, int16_array, int32_array, node_array,
                       palette_bytes, point_array, polygon, polygon_array, vertex_array)

# The raw exports under their own names: voxira.CROTATEZYX, voxira.voxira_destroy_dc, ...
# They check nothing; voxira.checked holds the same calls with their arguments checked.
globals().update(EXPORTS)

__all__ = ["VOXIRA_MAX_NODE_TABLE", "NODE_TABLE", "NoNode", "VOXIRA_FALSE", "VOXIRA_INSERT_LIST", "VOXIRA_MAX_SURFACES",
           "VOXIRA_NO_NODE", "VOXIRA_NODE_TABLE", "VOXIRA_SHADING_GOURAUD", "VOXIRA_SHADING_LAMBERT",
           "VOXIRA_SHADING_NONE", "VOXIRA_SHADING_PHONG", "VOXIRA_TRUE",
           "BspNodeRecord", "PolygonRecord", "RotationMatrix", "ScreenPoint", "VertexRecord",
           "VoxiraRect", "EXPORTS", "LIBRARIES", "checked", "DeviceContext", "FrameBitmap", "array",
           "int16_array", "int32_array", "node_array", "palette_bytes", "point_array", "polygon",
           "polygon_array", "vertex_array", *EXPORTS]
