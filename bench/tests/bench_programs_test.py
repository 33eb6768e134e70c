#!/usr/bin/env python3
"""The two ring benchmark programs on a small window: both finish, report
every mode with the draw counts of the demo, and draw the same picture for
every mode, which is what makes their ratio a measure of our stack alone.
Takes the folder holding the programs; needs an X display."""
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
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.reports = {}
        for program, extra, no_ring in (("raw_gl_baseline", [], "empty"),
                                        ("instancing_bench", ["--ring-only"], "scene")):
            report = os.path.join(cls.folder.name, program + ".json")
            done = run(program, "--config", "5", "--size", "64x64", "--warmup", "0", "--frames", "2",
                       "--json", report, "--snapshot", cls.folder.name, *extra)
            if done.returncode != 0:
                raise AssertionError(f"{program} failed ({done.returncode}):\n{done.stdout}\n{done.stderr}")
            with open(report) as f:
                cls.reports[program] = (json.load(f), no_ring)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_every_mode_is_reported_with_the_demos_draw_counts(self):
        for program, (report, no_ring) in self.reports.items():
            with self.subTest(program=program):
                rows = {row["mode"]: row for row in report["rows"]}
                self.assertEqual(list(rows), [no_ring] + MODES)
                for mode, calls in CALLS.items():
                    self.assertEqual(rows[mode]["render_calls"], calls, mode)
                # F1 draws what the camera sees: most of the ring from the start view.
                self.assertTrue(5000 < rows["F1"]["render_calls"] <= 10000)
                for row in rows.values():
                    self.assertEqual((row["element_faces"], row["element_vertices"]), (12, 16))
                    self.assertEqual(len(row["frame_ms"]), 2)
                    self.assertTrue(all(ms > 0 for ms in row["frame_ms"]))

    def test_both_programs_cull_the_same_instances_in_f1(self):
        drawn = {program: next(r["render_calls"] for r in report["rows"] if r["mode"] == "F1")
                 for program, (report, _) in self.reports.items()}
        self.assertEqual(drawn["raw_gl_baseline"], drawn["instancing_bench"])

    def test_both_programs_draw_the_same_picture_in_every_mode(self):
        def picture(program, mode):
            return read_png(os.path.join(self.folder.name, f"{program}_c5_{mode}.png"))

        for mode in MODES + ["no ring"]:
            with self.subTest(mode=mode):
                base = picture("raw_gl_baseline", "empty" if mode == "no ring" else mode)
                ours = picture("instancing_bench", "scene" if mode == "no ring" else mode)
                self.assertEqual(base[:2], ours[:2])
                background = base[2][0]
                covered = sum(1 for p in base[2] if p != background)
                if mode == "no ring":
                    self.assertEqual(covered, 0)
                else:
                    self.assertGreater(covered, 400, "the ring is in view")
                # Matrices built in a different order may move an edge by a pixel.
                differing = sum(1 for p, q in zip(base[2], ours[2]) if max(abs(a - b) for a, b in zip(p, q)) > 8)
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
