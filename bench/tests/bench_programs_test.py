#!/usr/bin/env python3
"""The ring benchmark programs on small windows: they finish, report every
mode with the draw counts of the demo, and the demo's frame, the raw-GL ring
and the floor draw the same picture, which is what makes their ratios a
measure of our stack alone and of the driver's least. Takes the folder
holding the programs; needs an X display. No timing is checked."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

BIN = ""
MODES = ["F1", "F2", "F3", "F4", "F5", "F6"]
# Configuration 5: 10,000 spheres of 3 subdivisions; F5 draws 400 a call, F6 two.
CALLS = {"F2": 10000, "F3": 10000, "F4": 10000, "F5": 25, "F6": 5000}
# instancing_bench --interleave: the rows of each side (the program's own
# rows have side ""); the floor's rows are found by the mode they ran beside.
SIDES = ("raw_gl", "raw_gl_lean", "floor")


def run(program, *args):
    return subprocess.run([os.path.join(BIN, program), *args], capture_output=True, text=True, timeout=600)


def run_both(folder, *args):
    """raw_gl_baseline alone and instancing_bench --ring-only --interleave
    with the same arguments: {side: {(instances, mode): row}}, where the
    sides are "baseline", "ours" and those of SIDES."""
    rows = {}
    for program, extra in (("raw_gl_baseline", []), ("instancing_bench", ["--ring-only", "--interleave"])):
        report = os.path.join(folder, program + ".json")
        done = run(program, "--size", "64x64", "--warmup", "0", "--json", report, "--snapshot", folder, *args, *extra)
        if done.returncode != 0:
            raise AssertionError(f"{program} failed ({done.returncode}):\n{done.stdout}\n{done.stderr}")
        with open(report) as f:
            for row in json.load(f)["rows"]:
                side = row["side"] or ("baseline" if program == "raw_gl_baseline" else "ours")
                mode = row["beside"] if side == "floor" else row["mode"]
                rows.setdefault(side, {})[(row["instances"], mode)] = row
    return rows


def read_png(path):
    """(width, height, [(r, g, b), ...]) of a snapshot, rows top first."""
    with Image.open(path) as picture:
        rgb = picture.convert("RGB")
        return rgb.width, rgb.height, list(rgb.getdata())


def differing_pixels(a, b):
    """Pixels of two same-sized pictures that differ by more than a rounding
    step: matrices built in a different order may move an edge by a pixel."""
    assert a[:2] == b[:2]
    return sum(1 for p, q in zip(a[2], b[2]) if max(abs(x - y) for x, y in zip(p, q)) > 8)


class RingPrograms(unittest.TestCase):
    """Configuration 5 as it is built, two timed frames per row."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.rows = run_both(cls.folder.name, "--config", "5", "--frames", "2")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def picture(self, prefix, mode):
        return read_png(os.path.join(self.folder.name, f"{prefix}_c5_{mode}.png"))

    def test_every_side_reports_every_mode_with_the_demos_draw_counts(self):
        expected = {"baseline": ["empty"] + MODES + ["floor"], "ours": ["scene"] + MODES,
                    "raw_gl": ["empty"] + MODES, "raw_gl_lean": ["empty"] + MODES, "floor": MODES}
        for side, modes in expected.items():
            with self.subTest(side=side):
                rows = self.rows[side]
                self.assertEqual([mode for _, mode in rows], modes)
                if side != "floor":
                    for mode, calls in CALLS.items():
                        self.assertEqual(rows[(10000, mode)]["render_calls"], calls, mode)
                    # F1 draws what the camera sees: most of the ring from the start view.
                    self.assertTrue(5000 < rows[(10000, "F1")]["render_calls"] <= 10000)
                for (_, mode), row in rows.items():
                    if mode == "floor" or side == "floor":
                        self.assertEqual((row["mode"], row["render_calls"]), ("floor", 1))
                    self.assertEqual((row["element_faces"], row["element_vertices"]), (12, 16))
                    self.assertEqual(len(row["frame_ms"]), 2)
                    self.assertTrue(all(ms > 0 for ms in row["frame_ms"]))

    def test_every_ring_row_has_its_cpu_and_gpu_time(self):
        # Mesa's drivers all have timer queries, so both columns are filled.
        for side, rows in self.rows.items():
            for (_, mode), row in rows.items():
                if mode in ("empty", "scene"):
                    continue
                with self.subTest(side=side, mode=mode):
                    self.assertEqual(len(row["ring_cpu_frame_ms"]), 2)
                    self.assertEqual(len(row["ring_gpu_frame_ms"]), 2)
                    self.assertGreater(row["ring_cpu_ms"], 0)
                    self.assertIsNotNone(row["ring_gpu_ms"])
                    # The ring is part of the frame.
                    self.assertTrue(all(cpu <= frame for cpu, frame in zip(row["ring_cpu_frame_ms"],
                                                                              row["frame_ms"])))

    def test_every_side_culls_the_same_instances_in_f1(self):
        drawn = {side: rows[(10000, "F1")]["render_calls"] for side, rows in self.rows.items() if side != "floor"}
        self.assertEqual(len(set(drawn.values())), 1, drawn)

    def test_every_side_draws_the_same_picture_in_every_mode(self):
        sides = {"ours": ("instancing_bench", "scene"), "raw_gl": ("instancing_bench_raw_gl", "empty"),
                 "raw_gl_lean": ("instancing_bench_raw_gl_lean", "empty")}
        for mode in MODES + [None]:
            base = self.picture("raw_gl_baseline", mode or "empty")
            background = base[2][0]
            covered = sum(1 for p in base[2] if p != background)
            if mode is None:
                self.assertEqual(covered, 0)
            else:
                self.assertGreater(covered, 400, "the ring is in view")
            for side, (prefix, no_ring) in sides.items():
                with self.subTest(mode=mode, side=side):
                    other = self.picture(prefix, mode or no_ring)
                    self.assertLessEqual(differing_pixels(base, other), len(base[2]) // 100)

    def test_the_floor_draws_the_picture_of_every_mode(self):
        # The floor ran after F6 (a few ring steps later), the interleaved one
        # beside every mode; at this size the steps do not show.
        for prefix in ("raw_gl_baseline", "instancing_bench_floor"):
            with self.subTest(prefix=prefix):
                base = self.picture("raw_gl_baseline", "F5")
                self.assertLessEqual(differing_pixels(base, self.picture(prefix, "floor")), len(base[2]) // 100)

    def test_bad_command_lines_are_refused_before_any_window(self):
        bad = (["--size", "0x64"], ["--modes", "7"], ["--config", "8"], ["--frames"], ["--frobnicate"],
               ["--instances", "0"], ["--instances", "400,abc"], ["--instances", "-400"],
               ["--instances", "4000400"], ["--instances", ""])
        for program in ("raw_gl_baseline", "instancing_bench"):
            for args in bad:
                with self.subTest(program=program, args=args):
                    done = run(program, *args)
                    self.assertEqual(done.returncode, 2)
                    self.assertIn("usage:", done.stderr)


class GpuTimeOverManyTiles(unittest.TestCase):
    """llvmpipe restarts a query at each 64x64 tile it draws: above 64x64
    both programs leave the GPU figure empty and say why, rather than
    report the last tile's time as the ring's."""

    def test_the_gpu_figure_is_left_empty_where_the_query_cannot_time_the_ring(self):
        with tempfile.TemporaryDirectory() as folder:
            for program, extra in (("raw_gl_baseline", []), ("instancing_bench", ["--ring-only"])):
                with self.subTest(program=program):
                    report = os.path.join(folder, program + ".json")
                    done = run(program, "--size", "65x64", "--modes", "5", "--warmup", "0", "--frames", "1",
                               "--no-empty", "--no-floor", "--json", report, *extra)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    with open(report) as f:
                        data = json.load(f)
                    llvmpipe = data["renderer"].startswith("llvmpipe")
                    for row in data["rows"]:
                        self.assertEqual(row["ring_gpu_ms"] is None, llvmpipe, row["mode"])
                    self.assertEqual("ring GPU time not measured" in done.stdout, llvmpipe)


class RingSizes(unittest.TestCase):
    """--instances 400,1001: every row once per ring size, with that size's
    draw counts, and the same picture on every side at each size. 1001 ends
    F5 on a batch of 201 and F6 on a batch of one."""

    SIZES = (400, 1001)

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.rows = run_both(cls.folder.name, "--instances", ",".join(map(str, cls.SIZES)), "--modes", "1,5,6",
                            "--frames", "1", "--no-empty")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_each_size_is_reported_with_its_draw_counts(self):
        for side, rows in self.rows.items():
            with self.subTest(side=side):
                modes = {"baseline": ["F1", "F5", "F6", "floor"]}.get(side, ["F1", "F5", "F6"])
                self.assertEqual(list(rows), [(n, mode) for n in self.SIZES for mode in modes])
                for (n, mode), row in rows.items():
                    self.assertEqual(row["instances"], n)
                    if side == "floor" or mode == "floor":
                        self.assertEqual(row["render_calls"], 1)
                    elif mode in ("F5", "F6"):
                        batch = 400 if mode == "F5" else 2
                        self.assertEqual(row["render_calls"], (n + batch - 1) // batch)
                    else:
                        self.assertTrue(0 < row["render_calls"] <= n)
        for n in self.SIZES:
            drawn = {side: rows[(n, "F1")]["render_calls"] for side, rows in self.rows.items() if side != "floor"}
            self.assertEqual(len(set(drawn.values())), 1, drawn)

    def test_each_size_draws_the_same_picture_on_every_side(self):
        def picture(prefix, n, mode):
            return read_png(os.path.join(self.folder.name, f"{prefix}_c5_n{n}_{mode}.png"))

        pictures = {}
        for n in self.SIZES:
            base = picture("raw_gl_baseline", n, "F5")
            pictures[n] = base
            others = {"F1 ours": picture("instancing_bench", n, "F1"),
                      "F5 ours": picture("instancing_bench", n, "F5"),
                      "F5 raw_gl": picture("instancing_bench_raw_gl", n, "F5"),
                      "F6 ours": picture("instancing_bench", n, "F6"),
                      "F6 raw_gl": picture("instancing_bench_raw_gl", n, "F6"),
                      "floor": picture("raw_gl_baseline", n, "floor"),
                      "floor interleaved": picture("instancing_bench_floor", n, "floor")}
            for name, other in others.items():
                with self.subTest(n=n, picture=name):
                    self.assertLessEqual(differing_pixels(base, other), len(base[2]) // 100)
        # A bigger ring is a different picture: the size really was taken.
        self.assertGreater(differing_pixels(pictures[400], pictures[1001]), 20)


if __name__ == "__main__":
    BIN = sys.argv.pop(1)
    unittest.main()
