#!/usr/bin/env python3
"""The ring benchmark programs on small windows: they finish, report every
mode with the draw counts of the demo, and the demo's frame and the raw-GL
ring draw the same picture in every mode, which is what makes their ratio a
measure of our stack alone. Takes the folder holding the programs; needs an
X display."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_pixels import read_png  # noqa: E402

BIN = ""
MODES = ["F1", "F2", "F3", "F4", "F5", "F6"]
# Configuration 5: 10,000 spheres of 3 subdivisions; F5 draws 400 a call, F6 two.
CALLS = {"F2": 10000, "F3": 10000, "F4": 10000, "F5": 25, "F6": 5000}


def run(program, *args):
    return subprocess.run([os.path.join(BIN, program), *args], capture_output=True, text=True, timeout=600)


class RingPrograms(unittest.TestCase):
    """raw_gl_baseline alone, and instancing_bench --ring-only --interleave,
    which draws the demo's frame and the raw-GL ring, plain and lean, in turn."""

    # side -> (program that drew it, no-ring row name, snapshot prefix)
    SIDES = {"baseline": ("raw_gl_baseline", "empty", "raw_gl_baseline"),
             "ours": ("instancing_bench", "scene", "instancing_bench"),
             "raw_gl": ("instancing_bench", "empty", "instancing_bench_raw_gl"),
             "raw_gl_lean": ("instancing_bench", "empty", "instancing_bench_raw_gl_lean")}

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        reports = {}
        for program, extra in (("raw_gl_baseline", []), ("instancing_bench", ["--ring-only", "--interleave"])):
            report = os.path.join(cls.folder.name, program + ".json")
            done = run(program, "--config", "5", "--size", "64x64", "--warmup", "0", "--frames", "2",
                       "--json", report, "--snapshot", cls.folder.name, *extra)
            if done.returncode != 0:
                raise AssertionError(f"{program} failed ({done.returncode}):\n{done.stdout}\n{done.stderr}")
            with open(report) as f:
                reports[program] = json.load(f)["rows"]
        cls.rows = {}
        for side, (program, _, _) in cls.SIDES.items():
            wanted = "" if side in ("baseline", "ours") else side
            cls.rows[side] = {row["mode"]: row for row in reports[program] if row["side"] == wanted}

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_every_side_reports_every_mode_with_the_demos_draw_counts(self):
        for side, (_, no_ring, _) in self.SIDES.items():
            with self.subTest(side=side):
                rows = self.rows[side]
                self.assertEqual(list(rows), [no_ring] + MODES)
                for mode, calls in CALLS.items():
                    self.assertEqual(rows[mode]["render_calls"], calls, mode)
                # F1 draws what the camera sees: most of the ring from the start view.
                self.assertTrue(5000 < rows["F1"]["render_calls"] <= 10000)
                for row in rows.values():
                    self.assertEqual((row["element_faces"], row["element_vertices"]), (12, 16))
                    self.assertEqual(len(row["frame_ms"]), 2)
                    self.assertTrue(all(ms > 0 for ms in row["frame_ms"]))

    def test_every_side_culls_the_same_instances_in_f1(self):
        drawn = {side: rows["F1"]["render_calls"] for side, rows in self.rows.items()}
        self.assertEqual(len(set(drawn.values())), 1, drawn)

    def test_every_side_draws_the_same_picture_in_every_mode(self):
        def picture(side, mode):
            _, no_ring, prefix = self.SIDES[side]
            return read_png(os.path.join(self.folder.name, f"{prefix}_c5_{no_ring if mode is None else mode}.png"))

        for mode in MODES + [None]:
            base = picture("baseline", mode)
            background = base[2][0]
            covered = sum(1 for p in base[2] if p != background)
            if mode is None:
                self.assertEqual(covered, 0)
            else:
                self.assertGreater(covered, 400, "the ring is in view")
            for side in ("ours", "raw_gl", "raw_gl_lean"):
                with self.subTest(mode=mode, side=side):
                    other = picture(side, mode)
                    self.assertEqual(base[:2], other[:2])
                    # Matrices built in a different order may move an edge by a pixel.
                    differing = sum(1 for p, q in zip(base[2], other[2])
                                    if max(abs(a - b) for a, b in zip(p, q)) > 8)
                    self.assertLessEqual(differing, len(base[2]) // 100)

    def test_bad_command_lines_are_refused_before_any_window(self):
        for program in ("raw_gl_baseline", "instancing_bench"):
            for args in (["--size", "0x64"], ["--modes", "7"], ["--config", "8"], ["--frames"], ["--frobnicate"]):
                with self.subTest(program=program, args=args):
                    done = run(program, *args)
                    self.assertEqual(done.returncode, 2)
                    self.assertIn("usage:", done.stderr)


if __name__ == "__main__":
    BIN = sys.argv.pop(1)
    unittest.main()
