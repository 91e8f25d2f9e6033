"""The checked wrappers refuse, with ValueError, what would make a raw export read or write
past an array or pass a scalar other than the one given; and the module finds the
libraries of its own prefix."""

from __future__ import annotations

import tempfile
import unittest
from pathlib import Path

import voxira
from voxira import _loader
from voxira.checked import (CPAINTPOLYGON, CPOLYMAXMIN, CROTATEZYX, CVIEWPOLYZSORTHEAP, CVIEWSCALE,
                            voxira_create_bitmap_dc)


def scene() -> tuple:
    """Two triangles over six vertices, listed in a list of two."""
    view = voxira.vertex_array(6, [(0, 0, 10, 0, 0, -1024), (40, 0, 10, 0, 0, -1024),
                                   (0, 40, 10, 0, 0, -1024), (0, 0, 20, 0, 0, -1024),
                                   (40, 0, 20, 0, 0, -1024), (0, 40, 20, 0, 0, -1024)])
    polygons = voxira.polygon_array(2, [voxira.polygon([0, 1, 2], 8), voxira.polygon([3, 4, 5], 8)])
    return view, polygons, voxira.int16_array([0, 1])


class Refused(unittest.TestCase):
    def test_each_bad_argument_raises_before_the_call(self) -> None:
        view, polygons, order = scene()
        far = voxira.polygon_array(1, [voxira.polygon([0, 1, 9], 8)])
        bitmap = voxira.FrameBitmap(16, 16)
        short_bits = voxira.array(voxira.surfaces.c_uint8, 10)
        cos, sin = voxira.int32_array(180), voxira.int32_array(180)
        palette = voxira.palette_bytes([(i, i, i) for i in range(256)])
        cases = [
            ("a 16-bit scalar of 70000", lambda: CVIEWSCALE(view, 70000, 1024)),
            ("a 32-bit scalar past its range", lambda: CVIEWSCALE(view, 6, 1 << 31)),
            ("a scalar that is not an integer", lambda: CVIEWSCALE(view, 6.0, 1024)),
            ("an array that is None", lambda: CVIEWSCALE(None, 6, 1024)),
            ("a count past the vertices", lambda: CVIEWSCALE(view, 7, 1024)),
            ("a last index past the list", lambda: CVIEWPOLYZSORTHEAP(polygons, order, 2)),
            ("a listed polygon past the polygons", lambda: CPOLYMAXMIN(polygons, view,
                                                                       voxira.int16_array([0, 2]), 1)),
            ("a corner past the view", lambda: CPOLYMAXMIN(far, view, voxira.int16_array([0]), 0)),
            ("an angle past the trig tables", lambda: CROTATEZYX(
                view, view, cos, sin, voxira.RotationMatrix(), 360, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0)),
            ("a matrix of fewer than nine entries", lambda: CROTATEZYX(
                view, view, cos, sin, voxira.int32_array(8), 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0)),
            ("a bitmap described past its buffer", lambda: CPAINTPOLYGON(
                polygons[0], voxira.point_array(6), 5, 16, 16, -16, 16, short_bits)),
            ("a bottom-up bitmap of fewer rows than painted", lambda: CPAINTPOLYGON(
                polygons[0], voxira.point_array(6), 5, 16, 16, 4, 16, bitmap.bits)),
            ("a pitch shorter than a row", lambda: CPAINTPOLYGON(
                polygons[0], voxira.point_array(6), 5, 16, 16, -16, 8, bitmap.bits)),
            ("a palette of 767 bytes", lambda: voxira_create_bitmap_dc(
                16, 16, -16, 16, bitmap.bits, voxira.array(voxira.surfaces.c_uint8, 767))),
            ("a bitmap short of its device context", lambda: voxira_create_bitmap_dc(
                16, 16, -16, 16, short_bits, palette)),
            ("too few arguments", lambda: CVIEWSCALE(view, 6)),
        ]
        for what, call in cases:
            with self.subTest(what):
                with self.assertRaises(ValueError):
                    call()

    def test_good_arguments_reach_the_library(self) -> None:
        view, polygons, order = scene()
        CPOLYMAXMIN(polygons, view, order, 1)
        CVIEWPOLYZSORTHEAP(polygons, order, 1)
        self.assertEqual(sorted(order), [0, 1])
        self.assertEqual(polygons[1].minZ, 20)
        CVIEWSCALE(view, 6, 2048)
        self.assertEqual(view[1].x, 80)

    def test_every_export_has_its_checked_form(self) -> None:
        self.assertEqual(sorted(voxira.checked.CHECKED), sorted(voxira.EXPORTS))


class OwnPrefix(unittest.TestCase):
    def test_the_installed_module_looks_in_its_prefixs_library_folder(self) -> None:
        for libdir in ("lib", "lib64"):
            with self.subTest(libdir=libdir), tempfile.TemporaryDirectory() as prefix:
                package = Path(prefix, libdir, "python3", "dist-packages", "voxira")
                package.mkdir(parents=True)
                (Path(prefix, libdir) / _loader.SONAMES["platform"]).touch()
                found = _loader.prefix_dirs(package / "_loader.py")
                self.assertEqual(found, [str(Path(prefix, libdir).resolve())])

    def test_a_source_tree_has_no_prefix(self) -> None:
        self.assertEqual(_loader.prefix_dirs(Path(__file__).resolve().parents[1] / "voxira" / "_loader.py"), [])


if __name__ == "__main__":
    unittest.main()
