"""The example end to end: an exported scene rendered through the module, pixel for pixel as voxira renders it."""

from __future__ import annotations

import copy
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from typing import Any

from pngread import read_rgb

EXAMPLE = Path(__file__).resolve().parents[1] / "examples" / "render_scene.py"
VOXIRA = os.environ.get("VOXIRA_EXE", "")


def run(*args: str, **options: Any) -> subprocess.CompletedProcess:
    return subprocess.run(list(args), capture_output=True, text=True, timeout=60, **options)


def changed(scene: dict[str, Any], path: tuple[str | int, ...], value: Any) -> dict[str, Any]:
    """A copy of the scene with the entry at `path` set to `value`."""
    out = copy.deepcopy(scene)
    entry = out
    for key in path[:-1]:
        entry = entry[key]
    entry[path[-1]] = value
    return out


@unittest.skipUnless(VOXIRA and os.path.exists(VOXIRA), "VOXIRA_EXE does not name the voxira program")
class RenderScene(unittest.TestCase):
    def setUp(self) -> None:
        self.scratch = tempfile.TemporaryDirectory()
        self.dir = Path(self.scratch.name)

    def tearDown(self) -> None:
        self.scratch.cleanup()

    def assertSamePictures(self, ours: Path, theirs: Path) -> None:
        w1, h1, a = read_rgb(str(ours))
        w2, h2, b = read_rgb(str(theirs))
        self.assertEqual((w1, h1), (w2, h2))
        if a != b:
            first = next(i for i in range(len(a)) if a[i] != b[i]) // 3
            self.fail(f"pixels differ, first at column {first % w1}, row {first // w1}")

    def test_every_ordering_and_shading_gives_the_programs_own_frame(self) -> None:
        cases = [
            ["--size", "160x120"],
            ["--size", "120x160", "--order", "hidden", "--perspective", "--shading", "phong", "--zoom", "1.4"],
            ["--size", "200x100", "--order", "bsp", "--shading", "lambert", "--grid", "--background", "white"],
            ["--size", "96x96", "--order", "bsp-insert", "--perspective", "--shading", "none", "--outline",
             "--angles", "-15,200.5,7", "--light", "0.5,1,-1"],
        ]
        for options in cases:
            with self.subTest(options=" ".join(options)):
                scene, ours, theirs = self.dir / "scene.json", self.dir / "ours.png", self.dir / "theirs.png"
                exported = run(VOXIRA, "export", "-o", str(scene), *options)
                self.assertEqual(exported.returncode, 0, exported.stderr)
                rendered = run(sys.executable, str(EXAMPLE), str(scene), "-o", str(ours))
                self.assertEqual(rendered.returncode, 0, rendered.stderr)
                reference = run(VOXIRA, "render", "-o", str(theirs), *options)
                self.assertEqual(reference.returncode, 0, reference.stderr)
                self.assertSamePictures(ours, theirs)

    def test_without_a_scene_the_default_scene_is_exported_first(self) -> None:
        ours, theirs = self.dir / "ours.png", self.dir / "theirs.png"
        rendered = run(sys.executable, str(EXAMPLE), "-o", str(ours))
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        self.assertEqual(run(VOXIRA, "render", "-o", str(theirs)).returncode, 0)
        self.assertSamePictures(ours, theirs)

    def test_the_picture_has_the_mode_of_the_programs_own_files(self) -> None:
        # Under an owner-only umask a file made as mkstemp makes it differs from the program's.
        ours, theirs = self.dir / "ours.png", self.dir / "theirs.png"
        owner_only = {"preexec_fn": lambda: os.umask(0o077)}
        self.assertEqual(run(sys.executable, str(EXAMPLE), "-o", str(ours), **owner_only).returncode, 0)
        self.assertEqual(run(VOXIRA, "render", "-o", str(theirs), **owner_only).returncode, 0)
        self.assertEqual(oct(stat.S_IMODE(ours.stat().st_mode)), oct(stat.S_IMODE(theirs.stat().st_mode)))

    def export(self, name: str, *options: str) -> dict[str, Any]:
        scene = self.dir / name
        self.assertEqual(run(VOXIRA, "export", "-o", str(scene), "--size", "32x32", *options).returncode, 0)
        return json.loads(scene.read_text())

    def test_a_file_that_is_no_scene_gives_one_error_line_and_no_picture(self) -> None:
        depth, bsp = self.export("depth.json"), self.export("bsp.json", "--order", "bsp")
        setup = depth["calls"]["setUp"]
        files = {
            "broken.json": '{"format": "voxira-scene", "version": 1, "view": {',
            "other.json": '{"format": "something else"}',
            "list.json": "[]",
        }
        # Each a scene as the program exports it, with one entry the libraries must not be handed.
        scenes = {
            # A polygon naming a vertex past the model: the libraries would read beyond the array.
            "far.json": changed(depth, ("polygons", "records", 0, "vertex", 0), 30000),
            # The builds index a table of fixed size, whatever the file says.
            "nodes.json": changed(bsp, ("tree", "nodes"), 1),
            "angle.json": changed(depth, ("view", "angleX"), 1.5),
            "scale.json": changed(depth, ("view", "scaleX"), float("nan")),
            "viewer.json": changed(bsp, ("tree", "viewerDistance"), 1e308),
            "light.json": changed(depth, ("light", 0), 40000),
            # The refresh before the device contexts it paints through.
            "calls.json": changed(depth, ("calls", "setUp"), ["CVIEWREFRESHC", *setup]),
            "unknown.json": changed(depth, ("calls", "frame", 0), "CSHADEPOLYGONNONE"),
            # A window with fewer rows than the picture it holds.
            "rows.json": changed(depth, ("view", "window", "dibHeight"), -10),
            "huge.json": changed(depth, ("view", "bitmap", "pitch"), 2**31 - 1),
            "palette.json": changed(depth, ("palette", 5, 1), 300),
        }
        files.update((name, json.dumps(scene)) for name, scene in scenes.items())
        for name, text in files.items():
            (self.dir / name).write_text(text)
        for name in [*files, "missing.json"]:
            with self.subTest(scene=name):
                out = self.dir / "out.png"
                r = run(sys.executable, str(EXAMPLE), str(self.dir / name), "-o", str(out))
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertTrue(r.stderr.startswith("render_scene: error: "), r.stderr)
                self.assertFalse(out.exists())
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), sorted([*files, "depth.json", "bsp.json"]))


if __name__ == "__main__":
    unittest.main()
