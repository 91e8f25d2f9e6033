"""The example end to end: an exported scene rendered through the module, pixel for pixel as voxira renders it."""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from pngread import read_rgb

EXAMPLE = Path(__file__).resolve().parents[1] / "examples" / "render_scene.py"
VOXIRA = os.environ.get("VOXIRA_EXE", "")


def run(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run(list(args), capture_output=True, text=True, timeout=60)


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

    def test_a_file_that_is_no_scene_gives_one_error_line_and_no_picture(self) -> None:
        not_json, other = self.dir / "broken.json", self.dir / "other.json"
        not_json.write_text('{"format": "voxira-scene", "version": 1, "view": {')
        other.write_text('{"format": "something else"}')
        # A polygon naming a vertex past the model: the libraries would read beyond the array.
        scene = self.dir / "scene.json"
        self.assertEqual(run(VOXIRA, "export", "-o", str(scene), "--size", "32x32").returncode, 0)
        far = self.dir / "far.json"
        far.write_text(scene.read_text().replace('"vertex": [0,', '"vertex": [30000,', 1))
        self.assertNotEqual(far.read_text(), scene.read_text())
        for scene in (not_json, other, self.dir / "missing.json", far):
            with self.subTest(scene=scene.name):
                out = self.dir / "out.png"
                r = run(sys.executable, str(EXAMPLE), str(scene), "-o", str(out))
                self.assertEqual(r.returncode, 1)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertTrue(r.stderr.startswith("render_scene: error: "), r.stderr)
                self.assertFalse(out.exists())
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()),
                         ["broken.json", "far.json", "other.json", "scene.json"])


if __name__ == "__main__":
    unittest.main()
