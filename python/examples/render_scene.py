#!/usr/bin/env python3
"""Renders one frame of a voxira scene file through the Python module and writes it as a PNG."""

from __future__ import annotations

import argparse
import ctypes
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from ctypes import byref, c_int16
from pathlib import Path
from typing import Any, Callable, Iterable

# Run from the source tree, the package sits beside this folder; installed, it is on the path.
_SOURCE_TREE = Path(__file__).resolve().parent.parent
if (_SOURCE_TREE / "voxira" / "__init__.py").is_file() and str(_SOURCE_TREE) not in sys.path:
    sys.path.append(str(_SOURCE_TREE))
try:
    import voxira
except ImportError as missing:
    sys.exit(f"render_scene: error: {missing}")


def lround(x: float) -> int:
    """Nearest integer, halves away from zero, as the host rounds."""
    whole = math.trunc(x)
    if abs(x - whole) >= 0.5:  # exact: the fraction of a double is a double
        whole += 1 if x > 0 else -1
    return int(whole)


# The ranges of the C types the scene's numbers are handed over in.
INT16 = (-32768, 32767)
INT32 = (-2**31, 2**31 - 1)
FLOAT_MAX = 3.4028234663852886e38
# The most bytes a surface may take: four times the largest picture the program makes
# (4096x4096); more would only exhaust the memory.
SURFACE_BYTES = 1 << 26


def ints(values: Iterable[Any], low: int = INT16[0], high: int = INT16[1]) -> bool:
    """Every value a whole number (true and false are not) from low to high."""
    return all(type(x) is int and low <= x <= high for x in values)


def calls_fit(calls: Any, tree: dict[str, Any] | None) -> bool:
    """Whether a scene's calls are ones this replay can make safely, in the file's order.

    The frame's calls are read from the file as the program wrote them; each must be an
    export this replay knows, the tree's walk only with a tree. The set-up must make
    both device contexts (and declare the room and build the tree, when there is one)
    before a frame draws through them, and the tear-down end both.
    """
    stages = ("setUp", "frame", "tearDown")
    if (not isinstance(calls, dict) or set(calls) != set(stages)
            or not all(isinstance(calls[k], list) and all(type(n) is str for n in calls[k]) for k in stages)):
        return False
    set_up = ["voxira_create_bitmap_dc", "voxira_create_window_dc"]
    frame = {"CROTATEZYX", "CVIEWSCALE", "CPOLYMAXMIN", "CCLIPPING", "CBACKFACELOOP", "CCONVERTSCREEN",
             "CVIEWREFRESHC"}
    if tree is None:
        frame |= {"CVIEWPOLYZSORTHEAP", "CHIDDEN"}
    else:
        set_up += ["CBSPROOM", "CBSPNODEROOM", tree["build"]]
        frame |= {"CBSPPOLY"}
    return (calls["setUp"] == set_up and set(calls["frame"]) <= frame
            and calls["tearDown"] == ["voxira_destroy_dc", "voxira_destroy_dc"])


def check_scene(scene: Any) -> None:
    """Refuses a scene whose numbers would send the libraries outside the arrays made for it.

    The exports check no references: every count, vertex number, angle and table length
    that indexes an array is held to that array here, every number to the C type it is
    handed over in, and the calls to exports this replay makes.
    """
    if not isinstance(scene, dict) or scene.get("format") != "voxira-scene" or scene.get("version") != 1:
        raise ValueError("not a voxira scene file of version 1")
    vertices, polygons, v = scene["vertices"], scene["polygons"], scene["view"]
    for name, part in (("vertices", vertices), ("polygons", polygons)):
        count, room = part["count"], part["room"]
        if not ints([count, room]) or not 0 <= len(part["records"]) == count <= room:
            raise ValueError(f"{name}: count and records must agree and fit the room of at most 32767")
    if not all(isinstance(r, list) and len(r) == 6 and ints(r) for r in vertices["records"]):
        raise ValueError("vertices: every record must be 6 whole numbers of 16 bits")
    for i, p in enumerate(polygons["records"]):
        if not (isinstance(p, dict) and ints(x for key, x in p.items() if key not in ("vertex", "hostData"))
                and len(p["vertex"]) == 7 and ints(p["vertex"]) and len(p["hostData"]) == 4
                and ints(p["hostData"], 0, 255) and 2 <= p["last"] <= 6
                and all(0 <= k < vertices["count"] for k in p["vertex"][: p["last"] + 1])):
            raise ValueError(f"polygon {i} must name 3 to 7 vertices of the model in fields of 16 bits")
    if not isinstance(v, dict):
        raise ValueError("the view must be an object")
    for name, value in v.items():
        if name in ("scaleX", "scaleY"):
            if type(value) not in (int, float) or not abs(value) <= FLOAT_MAX:
                raise ValueError(f"view {name} must be a finite number")
        elif name not in ("bitmap", "window") and not ints([value], *(INT32 if name == "scale" else INT16)):
            raise ValueError(f"view {name} must be a whole number of {32 if name == 'scale' else 16} bits")
    for name in ("bitmap", "window"):
        b = v[name]
        if not ints([b["height"], b["width"]]) or not ints([b["dibHeight"], b["pitch"]], *INT32):
            raise ValueError(f"view {name}: height and width must be whole numbers of 16 bits, "
                             "dibHeight and pitch of 32")
        if b["pitch"] * max(abs(b["dibHeight"]), b["height"]) > SURFACE_BYTES:
            raise ValueError(f"view {name}: more than {SURFACE_BYTES >> 20} MiB of rows")
    # The picture is read from the window's rows: it must store every one.
    if abs(v["window"]["dibHeight"]) < v["window"]["height"]:
        raise ValueError("view window: |dibHeight| must be at least its height")
    tables = {"cosTable": (1800, INT32), "sinTable": (1800, INT32), "palette": (256, None),
              "intensity": (1025, INT32), "shades": (4 * v["bandLength"], INT16), "light": (6, INT16)}
    for name, (length, bounds) in tables.items():
        if len(scene[name]) != length:
            raise ValueError(f"{name} must have {length} entries")
        if bounds and not ints(scene[name], *bounds):
            raise ValueError(f"{name} must hold whole numbers from {bounds[0]} to {bounds[1]}")
    if not all(0 <= v[a] < 3600 for a in ("angleX", "angleY", "angleZ")):
        raise ValueError("angles must be 0 to 3599 table units")
    tree = scene["tree"]
    if tree is not None:
        if (not isinstance(tree, dict) or tree["build"] not in ("CMAKEBSPTREE", "CNMAKEBSPTREE")
                or type(tree["nodes"]) is not int
                or not voxira.NODE_TABLE <= tree["nodes"] <= voxira.VOXIRA_MAX_NODE_TABLE):
            raise ValueError("the tree must be built by CMAKEBSPTREE or CNMAKEBSPTREE in a table of "
                             f"{voxira.NODE_TABLE} to {voxira.VOXIRA_MAX_NODE_TABLE} nodes")
        distance = tree["viewerDistance"]
        if (not ints([tree["polygonRoom"], tree["vertexRoom"], tree["listLast"], tree["polygonCounter"],
                      tree["vertexCounter"], *tree["list"]])
                or type(distance) not in (int, float) or not abs(distance) <= INT32[1]):
            raise ValueError("the tree's rooms, list and counters must be whole numbers of 16 bits, "
                             "its viewer distance a number of at most 32 bits")
        listed = tree["list"][: tree["listLast"] + 1]
        if (tree["polygonRoom"] != polygons["room"] or tree["vertexRoom"] != vertices["room"]
                or len(tree["list"]) < min(tree["nodes"], INT16[1]) + 2 or tree["listLast"] != polygons["count"] - 1 or not listed
                or not all(0 <= p < polygons["count"] for p in listed)):
            raise ValueError("the tree's list and room must be those of the model")
    if not calls_fit(scene["calls"], tree):
        raise ValueError("the calls must be exports this replay makes, with the device contexts made first")


def polygon_record(fields: dict[str, Any]) -> voxira.PolygonRecord:
    """A PolygonRecord from its fields as the scene file names them."""
    p = voxira.PolygonRecord()
    for name, value in fields.items():
        if isinstance(value, list):
            getattr(p, name)[: len(value)] = value
        else:
            setattr(p, name, value)
    return p


class Frame:
    """The host's arrays for one scene and the exports it calls on them, by name."""

    def __init__(self, scene: dict[str, Any]) -> None:
        self.scene = scene
        self.v = scene["view"]
        vertices, polygons = scene["vertices"], scene["polygons"]
        self.vertex_count = vertices["count"]
        self.polygon_count = polygons["count"]
        self.vertices = voxira.vertex_array(vertices["room"], vertices["records"])
        self.polygons = voxira.polygon_array(polygons["room"], map(polygon_record, polygons["records"]))
        self.view = voxira.vertex_array(vertices["room"])
        self.points = voxira.point_array(vertices["room"])
        lists = max(polygons["room"], voxira.VOXIRA_INSERT_LIST)
        self.candidates = voxira.int16_array(lists)
        self.clipped = voxira.int16_array(lists)
        self.visible = voxira.int16_array(lists)
        self.walk = voxira.int16_array(lists)
        self.list_last = c_int16(-1)
        self.visible_last = c_int16(-1)
        self.paint: list[int] = []
        self.cos = voxira.int32_array(scene["cosTable"])
        self.sin = voxira.int32_array(scene["sinTable"])
        self.matrix = voxira.RotationMatrix()
        self.palette = voxira.palette_bytes(scene["palette"])
        self.shades = voxira.int16_array(scene["shades"])
        self.intensity = voxira.int32_array(scene["intensity"])
        self.light = voxira.VertexRecord(*scene["light"])
        b, w = self.v["bitmap"], self.v["window"]
        self.bitmap = voxira.FrameBitmap(b["width"], b["height"], b["dibHeight"], b["pitch"])
        self.window = voxira.FrameBitmap(w["width"], w["height"], w["dibHeight"], w["pitch"])
        self.last = {side: c_int16(self.v[side]) for side in ("lastRight", "lastLeft", "lastTop", "lastBottom")}
        self.dcs: list[voxira.DeviceContext] = []
        self.tree = scene["tree"]
        self.tree_polygons: list[int] = []

    # ---- set-up: the device contexts and, for the tree orderings, the tree

    def voxira_create_bitmap_dc(self) -> None:
        self.dc = voxira.DeviceContext(self.bitmap, self.palette)
        self.dcs.append(self.dc)

    def voxira_create_window_dc(self) -> None:
        self.window_dc = voxira.DeviceContext(self.window, self.palette, window=True)
        self.dcs.append(self.window_dc)

    def CBSPROOM(self) -> None:
        voxira.CBSPROOM(self.tree["polygonRoom"], self.tree["vertexRoom"])

    def CBSPNODEROOM(self) -> None:
        voxira.CBSPNODEROOM(self.tree["nodes"])

    def _build(self, build: Callable[..., None], list_last: Any) -> None:
        t = self.tree
        self.nodes = voxira.node_array(t["nodes"])
        work = voxira.int16_array(t["list"])
        self.root = work[0]
        current, status = c_int16(voxira.NoNode), c_int16(0)
        polygon_counter, vertex_counter = c_int16(t["polygonCounter"]), c_int16(t["vertexCounter"])
        build(self.nodes, self.polygons, self.vertices, work, list_last, byref(current),
              byref(polygon_counter), byref(vertex_counter), byref(status))
        if status.value == voxira.VOXIRA_TRUE:
            raise RuntimeError("the BSP build ran out of room")
        self.polygon_count = polygon_counter.value + 1
        self.vertex_count = vertex_counter.value
        # The polygons the tree holds (cut originals are not among them, their parts are).
        seen: set[int] = set()
        stack = [self.root]
        while stack:
            n = stack.pop()
            if n < 0 or n >= len(self.nodes) or n in seen:
                continue
            seen.add(n)
            node = self.nodes[n]
            self.tree_polygons.append(node.polygon)
            stack += [child for child in (node.front, node.back) if child != voxira.NoNode]
        self.tree_polygons.sort()

    def CMAKEBSPTREE(self) -> None:
        self._build(voxira.CMAKEBSPTREE, self.tree["listLast"])

    def CNMAKEBSPTREE(self) -> None:
        self._build(voxira.CNMAKEBSPTREE, byref(c_int16(self.tree["listLast"])))

    # ---- the frame

    def CROTATEZYX(self) -> None:
        v = self.v
        voxira.CROTATEZYX(self.view, self.vertices, self.cos, self.sin, self.matrix, v["angleX"], v["angleY"],
                          v["angleZ"], v["eyeX"], v["eyeY"], v["eyeZ"], self.vertex_count, v["perspective"],
                          v["moveX"], v["moveY"], v["moveZ"])

    def CVIEWSCALE(self) -> None:
        voxira.CVIEWSCALE(self.view, self.vertex_count, self.v["scale"])

    def CPOLYMAXMIN(self) -> None:
        listed = self.tree_polygons if self.tree else range(self.polygon_count)
        for i, p in enumerate(listed):
            self.candidates[i] = p
        self.list_last.value = len(listed) - 1
        voxira.CPOLYMAXMIN(self.polygons, self.view, self.candidates, self.list_last)

    def CCLIPPING(self) -> None:
        v = self.v
        ctypes.memmove(self.clipped, self.candidates, ctypes.sizeof(self.candidates))
        voxira.CCLIPPING(self.polygons, self.view, self.clipped, byref(self.list_last), v["viewLeft"],
                         v["viewRight"], v["viewBottom"], v["viewTop"])

    def CBACKFACELOOP(self) -> None:
        voxira.CBACKFACELOOP(self.polygons, self.view, self.clipped, self.visible, byref(self.visible_last),
                             self.list_last, self.v["cull"], self.v["cullMode"])

    def CVIEWPOLYZSORTHEAP(self) -> None:
        voxira.CVIEWPOLYZSORTHEAP(self.polygons, self.visible, self.visible_last)
        self.paint = list(self.visible[: self.visible_last.value + 1])

    def CHIDDEN(self) -> None:
        v = self.v
        voxira.CHIDDEN(self.polygons, self.view, self.visible, self.visible_last, v["perspective"], v["eyeX"],
                       v["eyeY"], v["eyeZ"])
        self.paint = list(self.visible[: self.visible_last.value + 1])

    def CBSPPOLY(self) -> None:
        # The viewer in model space: a point along the line of sight, turned back by the
        # transposed rotation, less the move that centres the model.
        far, m, v = self.tree["viewerDistance"], self.matrix, self.v
        viewer = (lround(-far * m[6] / 1024.0) - v["moveX"], lround(far * m[7] / 1024.0) - v["moveY"],
                  lround(-far * m[8] / 1024.0) - v["moveZ"])
        counter = c_int16(0)
        voxira.CBSPPOLY(self.nodes[self.root], self.nodes, self.polygons, self.vertices, self.walk, *viewer,
                        byref(counter))
        shown = set(self.visible[: self.visible_last.value + 1])
        self.paint = [p for p in self.walk[: counter.value] if p in shown]

    def CCONVERTSCREEN(self) -> None:
        v = self.v
        voxira.CCONVERTSCREEN(self.view, self.points, self.vertex_count, v["scaleX"], v["scaleY"], v["viewLeft"],
                              v["viewTop"])

    def CVIEWREFRESHC(self) -> None:
        v, b = self.v, self.bitmap
        paint = voxira.int16_array(self.paint or [0])
        voxira.CVIEWREFRESHC(
            self.polygons, self.view, self.points, paint, len(self.paint) - 1, v["fill"], v["outline"],
            self.dc.handle, byref(self.light), v["viewRight"], v["viewLeft"], v["ambient"], v["bandLength"],
            v["bandFirst"], b.height, b.width, b.dib_height, b.pitch, b.bits, self.shades, v["shading"],
            self.matrix, v["background"], self.vertex_count, v["viewTop"], v["viewBottom"], v["offsetX"],
            v["offsetY"], v["scaleX"], v["scaleY"], self.window_dc.handle, byref(self.last["lastRight"]),
            byref(self.last["lastLeft"]), byref(self.last["lastTop"]), byref(self.last["lastBottom"]),
            v["gridStepX"], v["gridStepY"], v["grid"], v["depthCue"], self.intensity)

    # ---- tear-down

    def voxira_destroy_dc(self) -> None:
        if self.dcs:
            self.dcs.pop(0).destroy()

    def run(self) -> bytes:
        """Makes every call of the scene in order; the window's picture, top-down."""
        calls = self.scene["calls"]
        try:
            for name in calls["setUp"] + calls["frame"]:
                getattr(self, name)()
            return self.window.picture()
        finally:
            for name in calls["tearDown"]:
                getattr(self, name)()


def png_bytes(width: int, height: int, pixels: bytes, palette: list[list[int]]) -> bytes:
    """An 8-bit palette PNG of top-down rows of `width` bytes, each row unfiltered."""
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + pixels[y * width: (y + 1) * width] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"PLTE", bytes(c for colour in palette for c in colour))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def write_atomically(path: str, data: bytes) -> None:
    """Writes beside `path` and renames over it, so a failed write leaves what was there."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(prefix=".render_scene.", dir=folder)
    try:
        with os.fdopen(fd, "wb") as out:
            os.fchmod(out.fileno(), 0o644)  # as the program's own files, not mkstemp's owner-only mode
            out.write(data)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def voxira_program() -> str:
    """The voxira program: VOXIRA_EXE, else the one on PATH."""
    exe = os.environ.get("VOXIRA_EXE") or shutil.which("voxira")
    if not exe:
        raise SystemExit("render_scene: error: no scene file given and no voxira program "
                         "(set VOXIRA_EXE or put voxira on PATH) to export the default scene")
    return exe


def load_scene(path: str | None) -> dict[str, Any]:
    """The scene file at `path`, or the default scene exported by the voxira program."""
    if path is None:
        with tempfile.TemporaryDirectory() as folder:
            exported = os.path.join(folder, "scene.json")
            run = subprocess.run([voxira_program(), "export", "-o", exported], capture_output=True, text=True)
            if run.returncode != 0:
                raise SystemExit(f"render_scene: error: voxira export failed: {run.stderr.strip()}")
            with open(exported, encoding="utf-8") as f:
                return json.load(f)
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("scene", nargs="?", help="scene file from 'voxira export' (default: the built-in scene)")
    parser.add_argument("-o", "--output", required=True, help="PNG file to write")
    args = parser.parse_args(argv)
    try:
        scene = load_scene(args.scene)
        check_scene(scene)
        picture = Frame(scene).run()
        w = scene["view"]["window"]
        write_atomically(args.output, png_bytes(w["width"], w["height"], picture, scene["palette"]))
    except (OSError, ValueError, KeyError, TypeError, RuntimeError, ctypes.ArgumentError) as e:
        print(f"render_scene: error: {args.scene or 'default scene'}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
