#!/usr/bin/env python3
"""Summarises the sanitizer reports a run left in a log folder.

Every sanitized process writes its reports to <folder>/<tool>.<program>.<pid>
(log_path with log_exe_name). A report is one ASan error, one leak (LSan
lists each leaked allocation on its own), one UBSan runtime error or one TSan
warning. Reports with the same kind and the same first frames are one finding
seen in several processes (ctest runs every test case in a process of its
own). A failure of the sanitizer runtime itself is a finding too: that
process was not checked. Prints one line per finding with the frame in our
sources nearest to it, the suppressions that matched, and exits 1 when there
is any finding.

Usage: summarize.py LOG_FOLDER SOURCE_ROOT TITLE
"""
import collections
import os
import re
import sys

# ASan/UBSan: "#3 0x7f.. in function file:line" or "#3 0x7f..  (module+0x12)";
# TSan: "#3 function file:line (module+0x12)" or "#3 <null> <null> (module+0x12)".
FRAME_ASAN = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ in (.*?) (\S+)$")
FRAME_ASAN_BARE = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ +\((.*)\)$")
FRAME_TSAN = re.compile(r"^\s*#\d+ (.*?) (\S+) \((\S+)\)$")
LEAK = re.compile(r"^(Direct|Indirect) leak of (\d+) byte\(s\) in (\d+) object\(s\) allocated from:")
ASAN = re.compile(r"ERROR: AddressSanitizer: (\S+)")
UBSAN = re.compile(r"^(\S+:\d+:\d+): runtime error: (.*)$")
TSAN = re.compile(r"WARNING: ThreadSanitizer: (.*?)( \(pid=\d+\))?$")
# The runtime itself failing (LeakSanitizer's tracer crashing, a failed
# internal check): that process was not checked, so the run has no
# clean result and the failure counts as a finding.
RUNTIME_FAILURE = re.compile(r"(LeakSanitizer has encountered a fatal error|Sanitizer CHECK failed)")
SUPPRESSION_USED = re.compile(r"^\s*(\d+)\s+(?:\d+\s+)?(\S+)$")
# Frames of the sanitizer runtimes and the C library's allocator entry points
# say nothing about who is at fault.
RUNTIME = re.compile(r"libsanitizer|/lib(asan|tsan|ubsan|lsan)\.so|^__(interceptor|asan|tsan|ubsan|sanitizer)_")


class Finding:
    def __init__(self, kind, program, text):
        self.kind = kind
        self.program = program
        self.text = text
        self.frames = []  # (function, where)


def _frame(line):
    m = FRAME_ASAN.match(line)
    if m:
        return m.group(1), m.group(2)
    m = FRAME_ASAN_BARE.match(line)
    if m:
        return "?", m.group(1)
    m = FRAME_TSAN.match(line)
    if m:
        function, where = m.group(1), m.group(2)
        return ("?" if function == "<null>" else function), (m.group(3) if where == "<null>" else where)
    return None


def _in_sources(where, root):
    """Whether a frame's file is one of ours: absolute under the root, or
    relative to a build folder (the compiler was given relative paths)."""
    path = where.split(":", 1)[0]
    if os.path.isabs(path):
        return os.path.normpath(path).startswith(root + "/")
    while path.startswith("../"):
        path = path[3:]
    return not path.startswith("src/libsanitizer") and os.path.exists(os.path.join(root, path))


def parse(path, program):
    findings, suppressed = [], collections.Counter()
    current = None
    in_suppressions = False
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if "Suppressions used:" in line or line.startswith("ThreadSanitizer: Matched "):
                in_suppressions, current = True, None
                continue
            if in_suppressions:
                m = SUPPRESSION_USED.match(line)
                if m:
                    suppressed[m.group(2)] += int(m.group(1))
                elif line.startswith("---") and suppressed:
                    in_suppressions = False
                continue
            m = LEAK.match(line)
            if m:
                current = Finding("%s leak" % m.group(1).lower(), program, "%s bytes in %s objects" % (m.group(2), m.group(3)))
                findings.append(current)
                continue
            m = UBSAN.match(line)
            if m:
                current = Finding("undefined behaviour", program, "%s: %s" % (m.group(1), m.group(2)))
                findings.append(current)
                continue
            m = RUNTIME_FAILURE.search(line)
            if m:
                findings.append(Finding("sanitizer runtime failure", program,
                                        "%s: the process was not fully checked" % m.group(1)))
                current = None
                continue
            m = ASAN.search(line)
            if m:
                current = Finding(m.group(1), program, line.split("ERROR: ", 1)[1])
                findings.append(current)
                continue
            m = TSAN.search(line)
            if m:
                current = Finding("thread: " + m.group(1), program, m.group(1))
                findings.append(current)
                continue
            if current is not None:
                frame = _frame(line)
                if frame and not RUNTIME.search(frame[0] + " " + frame[1]):
                    current.frames.append(frame)
                elif line.startswith("SUMMARY:"):
                    current = None
    return findings, suppressed


def main():
    folder, root, title = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3]
    groups = collections.OrderedDict()
    suppressed = collections.Counter()
    processes = 0
    for name in sorted(os.listdir(folder)):
        parts = name.split(".")
        program = ".".join(parts[1:-1]) if len(parts) >= 3 else name
        processes += 1
        found, used = parse(os.path.join(folder, name), program)
        suppressed.update(used)
        for finding in found:
            key = (finding.kind, tuple(finding.frames[:6]) or finding.text)
            groups.setdefault(key, []).append(finding)

    print("== %s: %d finding%s (%d report%s in the logs of %d process%s)" % (
        title, len(groups), "" if len(groups) == 1 else "s",
        sum(len(g) for g in groups.values()), "" if sum(len(g) for g in groups.values()) == 1 else "s",
        processes, "" if processes == 1 else "es"))
    for (kind, _), group in groups.items():
        first = group[0]
        ours = next(((fn, where) for fn, where in first.frames if _in_sources(where, root)), None)
        top = first.frames[0] if first.frames else ("?", "?")
        programs = sorted(set(f.program for f in group))
        print("  * %s: %s" % (kind, first.text))
        if first.frames:
            print("      at %s %s" % top)
            if ours and ours != top:
                print("      from our code: %s %s" % ours)
            elif not ours:
                print("      no frame in our sources")
        print("      seen %d time%s in %s" % (len(group), "" if len(group) == 1 else "s", ", ".join(programs[:6])
                                              + (" and %d more" % (len(programs) - 6) if len(programs) > 6 else "")))
    if suppressed:
        print("  suppressed (not ours; see the suppression files):")
        for template, count in sorted(suppressed.items(), key=lambda item: -item[1]):
            print("      %6d  %s" % (count, template))
    if groups:
        print("  full reports: %s" % folder)
    return 1 if groups else 0


if __name__ == "__main__":
    sys.exit(main())
