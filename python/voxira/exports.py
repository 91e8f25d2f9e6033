"""Every export of the three libraries, typed as its C prototype says."""

from __future__ import annotations

import ctypes
from ctypes import POINTER, c_float, c_int16, c_int32, c_uint8, c_uint32

from .records import BspNodeRecord, PolygonRecord, ScreenPoint, VertexRecord, VoxiraPoint, VoxiraRect

# The C type of each parameter, as the prototypes spell it.
C_TYPES: dict[str, object] = {
    "int16_t": c_int16,
    "int32_t": c_int32,
    "uint32_t": c_uint32,
    "float": c_float,
    "int16_t *": POINTER(c_int16),
    "int32_t *": POINTER(c_int32),
    "uint8_t *": POINTER(c_uint8),
    "VertexRecord *": POINTER(VertexRecord),
    "PolygonRecord *": POINTER(PolygonRecord),
    "ScreenPoint *": POINTER(ScreenPoint),
    "BspNodeRecord *": POINTER(BspNodeRecord),
    "VoxiraRect *": POINTER(VoxiraRect),
    "VoxiraPoint *": POINTER(VoxiraPoint),
    "void": None,
}

# name: (library, result, [(parameter type, parameter name), ...]). A `const` in C only
# promises that the library reads the array; ctypes passes it alike.
PROTOTYPES: dict[str, tuple[str, str, list[tuple[str, str]]]] = {
    # ---- Rotation and projection
    "CROTATEZYX": ("voxira1", "void", [
        ("VertexRecord *", "view"), ("VertexRecord *", "model"), ("int32_t *", "cosTable"),
        ("int32_t *", "sinTable"), ("int32_t *", "matrix"), ("int16_t", "angleX"),
        ("int16_t", "angleY"), ("int16_t", "angleZ"), ("int16_t", "eyeX"), ("int16_t", "eyeY"),
        ("int16_t", "eyeZ"), ("int16_t", "count"), ("int16_t", "perspective"),
        ("int16_t", "moveX"), ("int16_t", "moveY"), ("int16_t", "moveZ")]),
    "CVIEWSCALE": ("voxira1", "void", [
        ("VertexRecord *", "view"), ("int16_t", "count"), ("int32_t", "scale")]),
    "CCONVERTSCREEN": ("voxira1", "void", [
        ("VertexRecord *", "view"), ("ScreenPoint *", "points"), ("int16_t", "count"),
        ("float", "scaleX"), ("float", "scaleY"), ("int16_t", "viewLeft"), ("int16_t", "viewTop")]),
    # ---- Polygon extents and clipping
    **{name: ("voxira1", "int16_t", [("PolygonRecord *", "polygon"), ("VertexRecord *", "view")])
       for name in ("CVIEWPOLYFINDMINX", "CVIEWPOLYFINDMAXX", "CVIEWPOLYFINDMINY",
                    "CVIEWPOLYFINDMAXY", "CVIEWPOLYFINDMINZ", "CVIEWPOLYFINDMAXZ")},
    "CPOLYMAXMIN": ("voxira1", "void", [
        ("PolygonRecord *", "polygons"), ("VertexRecord *", "view"), ("int16_t *", "list"),
        ("int16_t", "listLast")]),
    "CCLIPPING": ("voxira1", "int16_t", [
        ("PolygonRecord *", "polygons"), ("VertexRecord *", "view"), ("int16_t *", "list"),
        ("int16_t *", "listLast"), ("int16_t", "viewLeft"), ("int16_t", "viewRight"),
        ("int16_t", "viewBottom"), ("int16_t", "viewTop")]),
    # ---- Back-face culling
    "CVIEWCHECKBACKFACE": ("voxira1", "int16_t", [
        ("PolygonRecord *", "polygon"), ("VertexRecord *", "view")]),
    "CBACKFACELOOP": ("voxira1", "void", [
        ("PolygonRecord *", "polygons"), ("VertexRecord *", "view"), ("int16_t *", "list"),
        ("int16_t *", "listOut"), ("int16_t *", "outLast"), ("int16_t", "listLast"),
        ("int16_t", "cull"), ("int16_t", "cullMode")]),
    # ---- Depth sort
    **{name: ("voxira1", "void", [("PolygonRecord *", "polygons"), ("int16_t *", "list"),
                                  ("int16_t", "listLast")])
       for name in ("CVIEWPOLYZSORTHEAP", "CCVIEWPOLYZSORTHEAP")},
    # ---- Frame refresh
    "CVIEWREFRESHC": ("voxira1", "void", [
        ("PolygonRecord *", "polygons"), ("VertexRecord *", "view"), ("ScreenPoint *", "points"),
        ("int16_t *", "list"), ("int16_t", "listLast"), ("int16_t", "fill"),
        ("int16_t", "outline"), ("int16_t", "dc"), ("VertexRecord *", "light"),
        ("int16_t", "viewRight"), ("int16_t", "viewLeft"), ("int16_t", "ambient"),
        ("int16_t", "bandLength"), ("int16_t", "bandFirst"), ("int16_t", "height"),
        ("int16_t", "width"), ("int32_t", "dibHeight"), ("int32_t", "pitch"),
        ("uint8_t *", "bits"), ("int16_t *", "shades"), ("int16_t", "shading"),
        ("int32_t *", "matrix"), ("int16_t", "background"), ("int16_t", "count"),
        ("int16_t", "viewTop"), ("int16_t", "viewBottom"), ("int16_t", "offsetX"),
        ("int16_t", "offsetY"), ("float", "scaleX"), ("float", "scaleY"),
        ("int16_t", "windowDc"), ("int16_t *", "lastRight"), ("int16_t *", "lastLeft"),
        ("int16_t *", "lastTop"), ("int16_t *", "lastBottom"), ("int16_t", "gridStepX"),
        ("int16_t", "gridStepY"), ("int16_t", "grid"), ("int16_t", "depthCue"),
        ("int32_t *", "intensityTable")]),
    # ---- Flat fill and flat passes
    "CPAINTPOLYGON": ("voxira1", "void", [
        ("PolygonRecord *", "polygon"), ("ScreenPoint *", "points"), ("int16_t", "paletteIndex"),
        ("int16_t", "height"), ("int16_t", "width"), ("int32_t", "dibHeight"),
        ("int32_t", "pitch"), ("uint8_t *", "bits")]),
    "CSHADEPOLYGONNONE": ("voxira1", "int16_t", [
        ("PolygonRecord *", "polygons"), ("ScreenPoint *", "points"), ("int16_t *", "list"),
        ("int16_t", "listLast"), ("int16_t", "fill"), ("int16_t", "outline"), ("int16_t", "dc"),
        ("int16_t", "height"), ("int16_t", "width"), ("int32_t", "dibHeight"),
        ("int32_t", "pitch"), ("uint8_t *", "bits")]),
    "CSHADEPOLYGONLAMBERT": ("voxira1", "int16_t", [
        ("PolygonRecord *", "polygons"), ("VertexRecord *", "view"), ("ScreenPoint *", "points"),
        ("int16_t *", "list"), ("int16_t", "listLast"), ("int16_t", "fill"),
        ("int16_t", "outline"), ("int16_t", "dc"), ("VertexRecord *", "light"),
        ("int32_t *", "matrix"), ("int16_t", "viewRight"), ("int16_t", "viewLeft"),
        ("int16_t", "ambient"), ("int16_t", "bandLength"), ("int16_t", "bandFirst"),
        ("int16_t", "height"), ("int16_t", "width"), ("int32_t", "dibHeight"),
        ("int32_t", "pitch"), ("uint8_t *", "bits"), ("int16_t *", "shades"),
        ("int16_t", "depthCue")]),
    # ---- Grid overlay
    "CDRAWGRID": ("voxira1", "void", [
        ("int16_t", "dc"), ("int16_t", "height"), ("int16_t", "width"), ("int32_t", "dibHeight"),
        ("int32_t", "pitch"), ("uint8_t *", "bits"), ("int16_t", "viewLeft"),
        ("int16_t", "viewRight"), ("int16_t", "viewBottom"), ("int16_t", "viewTop"),
        ("int16_t", "gridStepX"), ("int16_t", "gridStepY"), ("float", "scaleX"),
        ("float", "scaleY")]),
    # ---- Smooth shading
    "CSHADEPOLYGONGOURAUD": ("voxira1", "int16_t", [
        ("PolygonRecord *", "polygons"), ("VertexRecord *", "view"), ("ScreenPoint *", "points"),
        ("int16_t *", "list"), ("int16_t", "listLast"), ("int16_t", "fill"),
        ("int16_t", "outline"), ("int16_t", "dc"), ("VertexRecord *", "light"),
        ("int16_t", "viewRight"), ("int16_t", "viewLeft"), ("int16_t", "bandLength"),
        ("int16_t", "bandFirst"), ("int16_t", "height"), ("int16_t", "width"),
        ("int32_t", "dibHeight"), ("int32_t", "pitch"), ("uint8_t *", "bits"),
        ("int16_t *", "shades"), ("int32_t *", "matrix"), ("int16_t", "depthCue")]),
    "CPAINTPOLYGONGOURAUD": ("voxira1", "void", [
        ("PolygonRecord *", "polygon"), ("VertexRecord *", "view"), ("ScreenPoint *", "points"),
        ("int16_t", "height"), ("int16_t", "width"), ("int32_t", "dibHeight"),
        ("int32_t", "pitch"), ("uint8_t *", "bits"), ("int16_t", "bandLength"),
        ("int16_t", "bandFirst"), ("VertexRecord *", "light"), ("int16_t", "viewLeft"),
        ("int16_t", "viewRight"), ("int16_t *", "shades"), ("int32_t", "cueDepth")]),
    "CSHADEPOLYGONPHONG": ("voxira1", "int16_t", [
        ("PolygonRecord *", "polygons"), ("VertexRecord *", "view"), ("ScreenPoint *", "points"),
        ("int16_t *", "list"), ("int16_t", "listLast"), ("int16_t", "fill"),
        ("int16_t", "outline"), ("int16_t", "dc"), ("VertexRecord *", "light"),
        ("int16_t", "viewRight"), ("int16_t", "viewLeft"), ("int16_t", "ambient"),
        ("int16_t", "bandLength"), ("int16_t", "bandFirst"), ("int16_t", "height"),
        ("int16_t", "width"), ("int32_t", "dibHeight"), ("int32_t", "pitch"),
        ("uint8_t *", "bits"), ("int16_t *", "shades"), ("int32_t *", "intensityTable"),
        ("int32_t *", "matrix"), ("int16_t", "depthCue")]),
    "CPAINTPOLYGONPHONG": ("voxira1", "void", [
        ("PolygonRecord *", "polygon"), ("VertexRecord *", "view"), ("ScreenPoint *", "points"),
        ("int16_t", "height"), ("int16_t", "width"), ("int32_t", "dibHeight"),
        ("int32_t", "pitch"), ("uint8_t *", "bits"), ("int16_t", "bandLength"),
        ("int16_t", "bandFirst"), ("int16_t", "ambient"), ("VertexRecord *", "light"),
        ("int16_t", "viewLeft"), ("int16_t", "viewRight"), ("int16_t *", "shades"),
        ("int32_t *", "intensityTable"), ("int32_t", "cueDepth")]),
    # ---- BSP tree
    "CBSPSIDE": ("voxira1", "int16_t", [
        ("int16_t", "planePolygon"), ("int16_t", "testPolygon"), ("PolygonRecord *", "polygons"),
        ("VertexRecord *", "vertices")]),
    "CBSPROOM": ("voxira1", "void", [("int32_t", "polygonRecords"), ("int32_t", "vertexRecords")]),
    "CBSPNODEROOM": ("voxira1", "void", [("int32_t", "nodeRecords")]),
    "CMAKEBSPTREE": ("voxira1", "void", [
        ("BspNodeRecord *", "nodes"), ("PolygonRecord *", "polygons"),
        ("VertexRecord *", "vertices"), ("int16_t *", "list"), ("int16_t", "listLast"),
        ("int16_t *", "currentNode"), ("int16_t *", "polygonCounter"),
        ("int16_t *", "vertexCounter"), ("int16_t *", "status")]),
    "CBSPPOLY": ("voxira1", "void", [
        ("BspNodeRecord *", "root"), ("BspNodeRecord *", "nodes"), ("PolygonRecord *", "polygons"),
        ("VertexRecord *", "vertices"), ("int16_t *", "output"), ("int32_t", "viewerX"),
        ("int32_t", "viewerY"), ("int32_t", "viewerZ"), ("int16_t *", "outputCounter")]),
    "CNMAKEBSPTREE": ("voxira1", "void", [
        ("BspNodeRecord *", "nodes"), ("PolygonRecord *", "polygons"),
        ("VertexRecord *", "vertices"), ("int16_t *", "list"), ("int16_t *", "listLast"),
        ("int16_t *", "currentNode"), ("int16_t *", "polygonCounter"),
        ("int16_t *", "vertexCounter"), ("int16_t *", "status")]),
    # ---- Ordered polygon table
    "CSORTANDSAVE": ("voxira2", "void", [("int16_t *", "list"), ("int16_t", "listLast")]),
    "CSORTEDENTRY": ("voxira2", "void", [
        ("int16_t *", "list"), ("int16_t *", "top"), ("int16_t *", "emitted")]),
    # ---- Overlap and depth tests
    "COVERLAP": ("voxira2", "void", [
        ("int16_t", "x1"), ("int16_t", "y1"), ("int16_t", "x2"), ("int16_t", "y2"),
        ("int16_t", "x3"), ("int16_t", "y3"), ("int16_t", "x4"), ("int16_t", "y4"),
        ("int16_t", "maxX1"), ("int16_t", "minX1"), ("int16_t", "maxX2"), ("int16_t", "minX2"),
        ("int16_t *", "crosses"), ("int32_t *", "crossX"), ("int32_t *", "crossY")]),
    "CZINTER": ("voxira2", "void", [
        ("PolygonRecord *", "polygons"), ("VertexRecord *", "view"), ("int16_t", "perspective"),
        ("int16_t", "eyeX"), ("int16_t", "eyeY"), ("int16_t", "eyeZ"), ("int16_t", "P"),
        ("int16_t", "Q"), ("int16_t", "i"), ("int16_t", "i1"), ("int16_t", "j"),
        ("int16_t", "j1"), ("int16_t", "xP1"), ("int16_t", "xP2"), ("int16_t", "xQ1"),
        ("int16_t", "xQ2"), ("int16_t", "yP1"), ("int16_t", "yP2"), ("int16_t", "yQ1"),
        ("int16_t", "yQ2"), ("int32_t", "crossX"), ("int32_t", "crossY"),
        ("int16_t *", "qFirst"), ("int16_t *", "undecided")]),
    # ---- Pairwise comparison
    "CCOMPARESIDES": ("voxira2", "void", [
        ("PolygonRecord *", "polygons"), ("VertexRecord *", "view"), ("int16_t", "P"),
        ("int16_t", "Q"), ("int16_t *", "qFirst"), ("int16_t", "pMaxX"), ("int16_t", "pMinX"),
        ("int16_t", "pMaxY"), ("int16_t", "pMinY"), ("int16_t", "qMaxX"), ("int16_t", "qMinX"),
        ("int16_t", "qMaxY"), ("int16_t", "qMinY"), ("int32_t", "pNx"), ("int32_t", "pNy"),
        ("int32_t", "pNz"), ("int32_t", "qNx"), ("int32_t", "qNy"), ("int32_t", "qNz"),
        ("int16_t", "perspective"), ("int16_t", "eyeX"), ("int16_t", "eyeY"),
        ("int16_t", "eyeZ")]),
    # ---- Ordering driver
    "CHIDDENLITERAL": ("voxira2", "void", [("int16_t", "literal")]),
    "CHIDDEN": ("voxira2", "int16_t", [
        ("PolygonRecord *", "polygons"), ("VertexRecord *", "view"), ("int16_t *", "list"),
        ("int16_t", "listLast"), ("int16_t", "perspective"), ("int16_t", "eyeX"),
        ("int16_t", "eyeY"), ("int16_t", "eyeZ")]),
    # ---- Device contexts
    **{name: ("platform", "int16_t", [
        ("int16_t", "height"), ("int16_t", "width"), ("int32_t", "dibHeight"),
        ("int32_t", "pitch"), ("uint8_t *", "bits"), ("uint8_t *", "palette")])
       for name in ("voxira_create_bitmap_dc", "voxira_create_window_dc")},
    "voxira_set_palette": ("platform", "int16_t", [("int16_t", "dc"), ("uint8_t *", "palette")]),
    "voxira_destroy_dc": ("platform", "int16_t", [("int16_t", "dc")]),
    "voxira_last_copy_rect": ("platform", "int16_t", [("int16_t", "dc"), ("VoxiraRect *", "out")]),
    # ---- Drawing
    "voxira_pat_blt": ("platform", "int16_t", [
        ("int16_t", "dc"), ("int16_t", "x"), ("int16_t", "y"), ("int16_t", "w"), ("int16_t", "h"),
        ("int32_t", "rop")]),
    "voxira_create_pen": ("platform", "int16_t", [
        ("int16_t", "style"), ("int16_t", "width"), ("uint32_t", "rgb")]),
    "voxira_select_object": ("platform", "int16_t", [("int16_t", "dc"), ("int16_t", "object")]),
    "voxira_delete_object": ("platform", "int16_t", [("int16_t", "object")]),
    "voxira_polyline": ("platform", "int16_t", [
        ("int16_t", "dc"), ("VoxiraPoint *", "points"), ("int16_t", "count")]),
    "voxira_bit_blt": ("platform", "int16_t", [
        ("int16_t", "dst"), ("int16_t", "dx"), ("int16_t", "dy"), ("int16_t", "w"), ("int16_t", "h"),
        ("int16_t", "src"), ("int16_t", "sx"), ("int16_t", "sy")]),
}


def bind(libraries: dict[str, ctypes.CDLL]) -> dict[str, ctypes._CFuncPtr]:
    """Every export of `libraries`, with its argtypes and restype set from PROTOTYPES."""
    bound = {}
    for name, (library, result, parameters) in PROTOTYPES.items():
        function = getattr(libraries[library], name)
        function.argtypes = [C_TYPES[kind] for kind, _ in parameters]
        function.restype = C_TYPES[result]
        bound[name] = function
    return bound
