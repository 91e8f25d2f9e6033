"""The module against the C headers: record layouts, every export's prototype, and loading."""

from __future__ import annotations

import ctypes
import os
import re
import tempfile
import unittest
from pathlib import Path
from unittest import mock

import voxira
from voxira import _loader, exports, records

HEADERS = Path(__file__).resolve().parents[2] / "include" / "voxira"


def header(name: str) -> str:
    """A header's text without its comments."""
    text = (HEADERS / name).read_text(encoding="utf-8")
    return re.sub(r"/\*.*?\*/", " ", text, flags=re.S)


@unittest.skipUnless(HEADERS.is_dir(), "the C headers are not beside this source tree")
class AgainstTheHeaders(unittest.TestCase):
    def test_every_static_assert_of_the_records_holds_for_the_structures(self) -> None:
        text = header("records.h")
        sizes = re.findall(r"sizeof\((\w+)\) == (\d+)", text)
        offsets = re.findall(r"offsetof\((\w+), (\w+)\) == (\d+)", text)
        self.assertGreater(len(sizes), 0)
        for name, size in sizes:
            with self.subTest(record=name):
                kind, expected_size, _ = records.LAYOUTS[name]
                self.assertEqual(ctypes.sizeof(kind), int(size))
                self.assertEqual(expected_size, int(size))
        for name, field, offset in offsets:
            with self.subTest(field=f"{name}.{field}"):
                kind, _, expected = records.LAYOUTS[name]
                self.assertEqual(getattr(kind, field).offset, int(offset))
                self.assertEqual(expected[field], int(offset))

    def test_every_named_limit_has_the_value_the_headers_define(self) -> None:
        # Each header #define of a whole number, worked out in C's integer arithmetic
        # from the numbers and the names defined before it.
        defined: dict[str, int] = {}
        for name in ("records.h", "voxira1.h", "voxira2.h", "platform.h"):
            for macro, body in re.findall(r"^#define (VOXIRA_\w+) ([-+*/() \w]+)$", header(name), flags=re.M):
                expression = re.sub(r"[A-Za-z_]\w*", lambda m: str(defined.get(m.group(0), m.group(0))), body)
                if re.fullmatch(r"[-+*/() \d]+", expression):
                    defined[macro] = int(eval(expression.replace("/", "//")))  # noqa: S307, digits only
        constants = {n: getattr(records, n) for n in dir(records) if n.startswith("VOXIRA_")}
        self.assertGreater(len(constants), 5)
        for name, value in constants.items():
            with self.subTest(constant=name):
                self.assertIn(name, defined)
                self.assertEqual(value, defined[name])

    def test_every_field_of_every_structure_has_its_offset_checked(self) -> None:
        for name, (kind, _, offsets) in records.LAYOUTS.items():
            if hasattr(kind, "_fields_"):
                with self.subTest(record=name):
                    self.assertEqual([f for f, _ in kind._fields_], list(offsets))

    def test_every_export_is_typed_as_its_prototype(self) -> None:
        declared: dict[str, tuple[str, list[tuple[str, str]]]] = {}
        for name in ("voxira1.h", "voxira2.h", "platform.h"):
            for result, function, parameters in re.findall(
                    r"VOXIRA(?:_PLATFORM)?_API\s+(\w+)\s+(\w+)\s*\(([^)]*)\)\s*;", header(name)):
                typed = []
                for parameter in parameters.split(","):
                    m = re.fullmatch(r"\s*(?:const\s+)?(\w+)\s*(\*?)\s*(\w+)\s*", parameter)
                    self.assertIsNotNone(m, parameter)
                    kind = m.group(1) + (" *" if m.group(2) else "")
                    typed.append((kind, m.group(3)))
                declared[function] = (result, typed)
        self.assertEqual(sorted(declared), sorted(exports.PROTOTYPES))
        for function, (result, typed) in declared.items():
            with self.subTest(export=function):
                _, our_result, our_parameters = exports.PROTOTYPES[function]
                self.assertEqual(our_result, result)
                self.assertEqual(our_parameters, typed)
                bound = voxira.EXPORTS[function]
                self.assertEqual(bound.argtypes, [exports.C_TYPES[k] for k, _ in typed])
                self.assertIs(bound.restype, exports.C_TYPES[result])


class Layouts(unittest.TestCase):
    def test_a_layout_that_differs_stops_the_import(self) -> None:
        shifted = dict(records.LAYOUTS)
        shifted["ScreenPoint"] = (records.ScreenPoint, 4, {"x": 0, "y": 4})
        with mock.patch.object(records, "LAYOUTS", shifted):
            with self.assertRaisesRegex(ImportError, r"ScreenPoint\.y is at 2, not 4"):
                records.check_layouts()


class Loading(unittest.TestCase):
    def test_a_library_not_found_names_every_place_tried(self) -> None:
        with tempfile.TemporaryDirectory() as empty:
            with mock.patch.dict(os.environ, {"VOXIRA_LIBRARY_DIR": empty}):
                with self.assertRaises(ImportError) as caught:
                    _loader.load_one("libvoxira_absent.so.1")
        message = str(caught.exception)
        self.assertIn(os.path.join(empty, "libvoxira_absent.so.1"), message)
        self.assertIn("system's loader", message)
        self.assertIn("VOXIRA_LIBRARY_DIR", message)

    def test_the_folders_are_tried_in_order(self) -> None:
        with mock.patch.dict(os.environ, {"VOXIRA_LIBRARY_DIR": os.pathsep.join(["/a", "", "/b"])}):
            self.assertEqual(_loader.library_dirs(), ["/a", "/b"])

    def test_the_loaded_libraries_are_the_sonames(self) -> None:
        for name, soname in _loader.SONAMES.items():
            with self.subTest(library=name):
                self.assertTrue(voxira.LIBRARIES[name]._name.endswith(soname))


if __name__ == "__main__":
    unittest.main()
