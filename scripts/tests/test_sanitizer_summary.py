#!/usr/bin/env python3
"""The sanitizer summary on small report logs: a clean process, a leak
reached from our code, a leak whose suppression matched, and a process whose
leak check crashed, which must not pass for a clean one."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SUMMARIZE = os.path.join(ROOT, "scripts", "sanitizers", "summarize.py")

LEAK = """=================================================================
==101==ERROR: LeakSanitizer: detected memory leaks

Direct leak of 24 byte(s) in 1 object(s) allocated from:
    #0 0x7f10 in operator new(unsigned long) ../../../../src/libsanitizer/asan/asan_new_delete.cpp:95
    #1 0x5610 in Quarnel_nsp::qnTripod::update() {root}/engine_core/qnTripod.cpp:40
    #2 0x5620 in main {root}/instancing_demo/main_linux.cpp:12

SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s).
"""
SUPPRESSED = """-----------------------------------------------------
Suppressions used:
  count      bytes template
      1         48 libfontconfig.so
-----------------------------------------------------
"""
TRACER_CRASH = """Tracer caught signal 11: addr=0x0 pc=0x7f55 sp=0x7f44
==202==LeakSanitizer has encountered a fatal error.
==202==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1
"""


class Summary(unittest.TestCase):
    def summarize(self, logs):
        with tempfile.TemporaryDirectory() as folder:
            for name, text in logs.items():
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text.format(root=ROOT))
            done = subprocess.run([sys.executable, SUMMARIZE, folder, ROOT, "ASan"],
                                  capture_output=True, text=True)
        return done.returncode, done.stdout

    def test_cases(self):
        cases = [
            ("clean and suppressed only", {"asan.a.1": "", "asan.b.2": SUPPRESSED}, 0, "0 findings", None),
            ("a leak from our code", {"asan.demo.101": LEAK}, 1, "1 finding",
             "at Quarnel_nsp::qnTripod::update() " + ROOT + "/engine_core/qnTripod.cpp:40"),
            ("a crashed leak check", {"asan.a.1": "", "asan.test_x.202": TRACER_CRASH}, 1, "1 finding",
             "sanitizer runtime failure: LeakSanitizer has encountered a fatal error: the process was not fully "
             "checked"),
        ]
        for name, logs, code, count, detail in cases:
            with self.subTest(name):
                returncode, out = self.summarize(logs)
                self.assertEqual(returncode, code, out)
                self.assertIn(count, out.splitlines()[0])
                if detail:
                    self.assertIn(detail, out)


if __name__ == "__main__":
    unittest.main()
