"""Every export behind checks of what Python can know: the typed, checked wrappers.

The raw exports (voxira.CROTATEZYX and the rest) are ctypes functions and check nothing:
a 16-bit parameter of 70000 reaches the library as 4464, a list shorter than its last
index is read past its end. The wrappers here, under the same names
(voxira.checked.CROTATEZYX), raise ValueError first: for an array argument that is None
or whose length cannot be seen, a scalar outside its C type, an array shorter than the
counts, last indices and polygon numbers given with it, a bitmap described larger than
its buffer, and a palette other than 768 bytes. What they cannot know (the contents of a
BSP node table, counters the library keeps) stays the caller's.
"""

from __future__ import annotations

import ctypes
import math
from collections.abc import Callable, Mapping
from typing import Any

from .exports import PROTOTYPES
from .library import EXPORTS

_RANGES: dict[str, tuple[int, int]] = {
    "int16_t": (-(1 << 15), (1 << 15) - 1),
    "int32_t": (-(1 << 31), (1 << 31) - 1),
}

# Arrays of a fixed least length, whatever the call.
_LEAST: dict[str, int] = {"matrix": 9, "intensityTable": 1025, "palette": 768, "light": 1}

# Arrays as long as a vertex count, in the calls that walk whole vertex arrays.
_BY_COUNT = ("view", "model", "points")


def _length(name: str, value: Any) -> int:
    """The number of elements of an array argument; ValueError when it has none to see."""
    if value is None:
        raise ValueError(f"{name}: an array is needed, not None")
    if isinstance(value, ctypes.Structure):
        return 1
    try:
        return len(value)
    except TypeError:
        raise ValueError(f"{name}: the checked call needs an array whose length it can see "
                         f"(a ctypes array), not {type(value).__name__}") from None


def _scalar(name: str, kind: str, value: Any) -> None:
    if kind == "float":
        if not isinstance(value, (int, float)) or isinstance(value, bool):
            raise ValueError(f"{name}: a number is needed, not {value!r}")
        if math.isfinite(value) and abs(value) > 3.4028234663852886e38:
            raise ValueError(f"{name}: {value} is past single precision")
        return
    low, high = _RANGES[kind]
    if not isinstance(value, int) or isinstance(value, bool):
        raise ValueError(f"{name}: an integer is needed, not {value!r}")
    if not low <= value <= high:
        raise ValueError(f"{name}: {value} does not fit {kind} ({low} to {high})")


def _need(args: Mapping[str, Any], lengths: Mapping[str, int], name: str, least: int, why: str) -> None:
    if name in lengths and lengths[name] < least:
        raise ValueError(f"{name}: {lengths[name]} entries, but {why} needs {least}")


def _last_index(args: Mapping[str, Any], name: str) -> int | None:
    """`listLast`, `outLast` or `top` by value, or through a reference's first entry."""
    if name not in args:
        return None
    value = args[name]
    return int(value) if isinstance(value, int) else int(value[0])


def _check_polygon(where: str, polygon: Any, lengths: Mapping[str, int]) -> None:
    last = polygon.last
    if not 0 <= last <= 6:
        raise ValueError(f"{where}: last vertex index {last} is outside 0 to 6")
    # Its vertex numbers index every vertex and point array of the call.
    arrays = [name for name in ("view", "vertices", "points") if name in lengths]
    for vertex in polygon.vertex[: last + 1]:
        for name in arrays:
            if not 0 <= vertex < lengths[name]:
                raise ValueError(f"{where}: vertex {vertex} is past the {lengths[name]} entries of {name}")


def _check_lists(args: Mapping[str, Any], lengths: Mapping[str, int]) -> None:
    last = _last_index(args, "listLast")
    if last is not None and "list" in args:
        _need(args, lengths, "list", last + 1, f"listLast {last}")
        polygons = args.get("polygons")
        # The tree builds end their lists with -99 and number cut parts as they go.
        walk = polygons is not None and "nodes" not in args
        for entry in list(args["list"][: last + 1]) if walk else ():
            if not 0 <= entry < lengths["polygons"]:
                raise ValueError(f"list: polygon {entry} is past the {lengths['polygons']} polygons")
            _check_polygon(f"polygons[{entry}]", polygons[entry], lengths)
        if "listOut" in args:
            _need(args, lengths, "listOut", last + 1, f"listLast {last}")
    if "polygon" in args:
        polygon = args["polygon"]
        _check_polygon("polygon", polygon[0] if isinstance(polygon, ctypes.Array) else polygon, lengths)


def _check_bitmap(call: str, args: Mapping[str, Any], lengths: Mapping[str, int]) -> None:
    if "bits" not in args:
        return
    height, width, dib_height, pitch = (args[k] for k in ("height", "width", "dibHeight", "pitch"))
    if pitch < width:
        raise ValueError(f"pitch {pitch} is shorter than a row of {width}")
    # A device context reads every stored row; the painters fill rows 0 to height - 4,
    # bottom-up ones counted from the last stored row.
    painted = max(height - 3, 0)
    if call.startswith("voxira_create"):
        rows = abs(dib_height)
    elif dib_height > 0:
        if dib_height < painted:
            raise ValueError(f"dibHeight {dib_height} stores fewer than the {painted} rows painted")
        rows = dib_height
    else:
        rows = painted
    _need(args, lengths, "bits", rows * pitch, f"a bitmap of {rows} rows of {pitch} bytes")


def _check_sizes(call: str, args: Mapping[str, Any], lengths: Mapping[str, int]) -> None:
    for name, least in _LEAST.items():
        _need(args, lengths, name, least, call)
    if "count" in args:
        for name in _BY_COUNT:
            _need(args, lengths, name, args["count"], f"count {args['count']}")
    for angle in ("angleX", "angleY", "angleZ"):
        if angle in args:
            if args[angle] < 0:
                raise ValueError(f"{angle}: {args[angle]} is below 0")
            for table in ("cosTable", "sinTable"):
                _need(args, lengths, table, (args[angle] >> 1) + 1, f"{angle} {args[angle]}")
    if "bandLength" in args:
        _need(args, lengths, "shades", max(args["bandLength"], 1), f"bandLength {args['bandLength']}")
    _check_lists(args, lengths)
    _check_bitmap(call, args, lengths)


def _wrap(call: str) -> Callable[..., Any]:
    _, _, parameters = PROTOTYPES[call]
    raw = EXPORTS[call]

    def checked(*values: Any) -> Any:
        if len(values) != len(parameters):
            raise ValueError(f"{call} takes {len(parameters)} arguments, not {len(values)}")
        args = {name: value for (_, name), value in zip(parameters, values)}
        lengths: dict[str, int] = {}
        for kind, name in parameters:
            if kind.endswith("*"):
                lengths[name] = _length(name, args[name])
            else:
                _scalar(name, kind, args[name])
        _check_sizes(call, args, lengths)
        return raw(*values)

    checked.__name__ = checked.__qualname__ = call
    checked.__doc__ = f"{call}, its arguments checked first (ValueError); see voxira.checked."
    return checked


CHECKED: dict[str, Callable[..., Any]] = {call: _wrap(call) for call in PROTOTYPES}
globals().update(CHECKED)
