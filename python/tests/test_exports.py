"""A few exports through the module against results known from the C side."""

from __future__ import annotations

import unittest
from ctypes import byref, c_int16, c_uint8

import voxira


class Rotation(unittest.TestCase):
    def test_the_turn_and_move_reach_the_pinned_matrix_and_view(self) -> None:
        # Entries 2..4 of these tables are awkward values that show a parameter out of
        # place: angles 5, 7 and 9 select them.
        cos = voxira.int32_array([1024, 0, 886, -724, 1003, 886, 724])
        sin = voxira.int32_array([0, 1024, 512, -725, -207, 0, 724])
        model = voxira.vertex_array(1, [(290, -210, 80, 0, 1024, 0)])
        view = voxira.vertex_array(1)
        matrix = voxira.RotationMatrix()
        voxira.CROTATEZYX(view, model, cos, sin, matrix, 5, 7, 9, 0, 0, 0, 1, 0, 10, 10, -3)
        self.assertEqual(list(matrix), [-710, -535, 511, 146, 794, 628, -725, -362, -627])
        v = view[0]
        self.assertEqual((v.x, v.y, v.z, v.nx, v.ny, v.nz), (-66, -151, -331, -535, 794, 362))


def two_squares() -> tuple:
    """The README's C host: a small square before a large one, 100 and 200 units away."""
    model = voxira.vertex_array(8, [
        (-50, -50, 200, 0, 0, -1024), (-50, 50, 200, 0, 0, -1024),
        (50, 50, 200, 0, 0, -1024), (50, -50, 200, 0, 0, -1024),
        (-20, -20, 100, 0, 0, -1024), (-20, 20, 100, 0, 0, -1024),
        (20, 20, 100, 0, 0, -1024), (20, -20, 100, 0, 0, -1024)])
    polygons = voxira.polygon_array(2, [voxira.polygon([4, 5, 6, 7], 40, (0, 0, -1024)),
                                        voxira.polygon([0, 1, 2, 3], 60, (0, 0, -1024))])
    view = voxira.vertex_array(8)
    cos, sin = voxira.int32_array(1800), voxira.int32_array(1800)
    cos[0] = 1024
    voxira.CROTATEZYX(view, model, cos, sin, voxira.RotationMatrix(), 0, 0, 0, 0, 0, -1000, 8, 0, 0, 0, 0)
    return polygons, view


class Ordering(unittest.TestCase):
    def test_the_depth_sort_puts_the_deepest_key_first(self) -> None:
        # Depths 30, 90, -40 and 60: keys minZ + (maxZ >> 5) with maxZ = minZ + 64.
        depths = [30, 90, -40, 60]
        vertices = []
        for z in depths:
            vertices += [(0, 0, z, 0, 0, -1024), (10, 0, z + 64, 0, 0, -1024), (0, 10, z, 0, 0, -1024)]
        view = voxira.vertex_array(len(vertices), vertices)
        polygons = voxira.polygon_array(4, [voxira.polygon([3 * i, 3 * i + 1, 3 * i + 2], 8) for i in range(4)])
        order = voxira.int16_array([0, 1, 2, 3])
        voxira.CPOLYMAXMIN(polygons, view, order, 3)
        self.assertEqual((polygons[1].minZ, polygons[1].maxZ), (90, 154))
        voxira.CVIEWPOLYZSORTHEAP(polygons, order, 3)
        self.assertEqual(list(order), [1, 3, 0, 2])

    def test_the_two_squares_come_back_far_one_first(self) -> None:
        polygons, view = two_squares()
        listed = voxira.int16_array([0, 1])
        visible = voxira.int16_array(2)
        last, visible_last = c_int16(1), c_int16(-1)
        voxira.CPOLYMAXMIN(polygons, view, listed, last)
        self.assertEqual(voxira.CCLIPPING(polygons, view, listed, byref(last), -160, 160, -100, 100), 1)
        self.assertEqual(last.value, 1)
        voxira.CBACKFACELOOP(polygons, view, listed, visible, byref(visible_last), last, -1, 0)
        self.assertEqual(visible_last.value, 1)
        voxira.CVIEWPOLYZSORTHEAP(polygons, visible, visible_last)
        self.assertEqual(voxira.CHIDDEN(polygons, view, visible, visible_last, 0, 0, 0, -1000), 2)
        self.assertEqual(list(visible), [1, 0])


class Fill(unittest.TestCase):
    def test_a_flat_fill_lands_in_the_bitmap_rows_either_way_up(self) -> None:
        square = voxira.polygon_array(1, [voxira.polygon([0, 1, 2, 3], 77)])
        points = voxira.point_array(4)
        for i, (x, y) in enumerate([(2, 2), (9, 2), (9, 6), (2, 6)]):
            points[i].x, points[i].y = x, y
        for dib_height in (-16, 16):
            with self.subTest(dib_height=dib_height):
                bitmap = voxira.FrameBitmap(12, 16, dib_height, pitch=16)
                voxira.CPAINTPOLYGON(square, points, 77, bitmap.height, bitmap.width, bitmap.dib_height,
                                     bitmap.pitch, bitmap.bits)
                self.assertEqual(bitmap.pixel(5, 4), 77)
                self.assertEqual(bitmap.pixel(3, 3), 77)
                for x, y in ((0, 0), (11, 4), (5, 0), (5, 12)):
                    self.assertEqual(bitmap.pixel(x, y), 0, (x, y))
                # Nothing past a row's picture width, in the pitch's spare bytes.
                self.assertTrue(all(bitmap.data[bitmap.row_offset(y) + 12: bitmap.row_offset(y) + 16] == bytes(4)
                                    for y in range(16)))
                painted = sum(1 for b in bitmap.data if b == 77)
                self.assertGreater(painted, 20)


class DeviceContexts(unittest.TestCase):
    def test_leaving_the_with_block_gives_the_handle_back(self) -> None:
        bitmap = voxira.FrameBitmap(16, 16)
        palette = bytes(768)
        # More than the table holds: only works when each one is destroyed.
        for _ in range(voxira.VOXIRA_MAX_SURFACES + 8):
            with voxira.DeviceContext(bitmap, palette) as dc:
                self.assertNotEqual(dc.handle, 0)
            self.assertEqual(dc.handle, 0)

    def test_a_full_table_is_an_error_not_a_handle_of_zero(self) -> None:
        bitmap = voxira.FrameBitmap(16, 16)
        made = []
        try:
            with self.assertRaises(RuntimeError):
                for _ in range(voxira.VOXIRA_MAX_SURFACES + 1):
                    made.append(voxira.DeviceContext(bitmap, bytes(768), window=True))
            self.assertLessEqual(len(made), voxira.VOXIRA_MAX_SURFACES)
        finally:
            for dc in made:
                dc.destroy()

    def test_a_palette_other_than_768_bytes_of_0_to_255_is_refused_before_the_library_reads_it(self) -> None:
        bitmap = voxira.FrameBitmap(16, 16)
        for name, palette in (("700 bytes", bytes(700)), ("a ctypes array of 3 bytes", (c_uint8 * 3)()),
                              ("a channel of 300", [300] + [0] * 767)):
            with self.subTest(palette=name):
                with self.assertRaises(ValueError):
                    voxira.DeviceContext(bitmap, palette)
                with voxira.DeviceContext(bitmap, bytes(768)) as dc, self.assertRaises(ValueError):
                    dc.set_palette(palette)
        grey = [(128, 128, 128)] * 256
        for name, colours in (("255 colours", grey[1:]), ("a channel of 300", [(300, 0, 0), *grey[1:]]),
                              ("a colour of 2 channels and one of 4", [(1, 2), (3, 4, 5, 6), *grey[2:]])):
            with self.subTest(colours=name), self.assertRaises(ValueError):
                voxira.palette_bytes(colours)


if __name__ == "__main__":
    unittest.main()
