#!/usr/bin/env bash
# Runs the instancing benchmark runner and the raw-GL baseline side by side,
# writes the ratio per mode and a chart of ms per frame per mode.
#
#   scripts/bench.sh [--build DIR] [--out DIR] [--sizes "64x64 1024x600"] [--rounds N]
#                    [-- options for both programs, e.g. --config 5 --modes 2,3,4 --frames 10]
#
# The runner is run with --ring-only: the demo's frame code with the ring as
# the only drawn object, which is the GL work the baseline issues; the
# baseline also runs with --lean (see raw_gl_baseline.cpp).
# Defaults keep a run on a 2-core llvmpipe machine to a few minutes:
# configuration 5, all six modes, 3 warm-up and 10 timed frames, two sizes,
# one round. With --rounds N the three runs take turns N times per size and
# the medians of each round are combined by their median, so that load from
# other processes hits both sides alike. Needs python3; gnuplot for the chart.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out=""
sizes="64x64 1024x600"
rounds=1
passthrough=(--config 5 --warmup 3 --frames 10)
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --) shift; passthrough=("$@"); break ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "bench.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$rounds" in ''|*[!0-9]*|0) echo "bench.sh: --rounds needs a positive number" >&2; exit 2 ;; esac
out="${out:-$build/bench-results}"
bin="$build/bin"
for program in instancing_bench raw_gl_baseline; do
  if [ ! -x "$bin/$program" ]; then
    echo "bench.sh: $bin/$program is missing; build it with: cmake --build $build --target instancing_bench raw_gl_baseline" >&2
    exit 1
  fi
done
mkdir -p "$out"

# Three sides per round: the baseline issuing the renderer's GL calls, the
# same with a hand-written program's shortcuts (--lean), and the runner on
# the demo's frame with the ring as the only drawn object (--ring-only).
sides=("raw_gl_baseline:raw_gl_baseline" "raw_gl_baseline_lean:raw_gl_baseline --lean"
       "instancing_bench:instancing_bench --ring-only")
for size in $sizes; do
  for round in $(seq 1 "$rounds"); do
    for side in "${sides[@]}"; do
      name="${side%%:*}"
      read -r -a command <<<"${side#*:}"
      echo "== $name $size (round $round)"
      "$here/with-display.sh" "$bin/${command[0]}" "${command[@]:1}" --size "$size" "${passthrough[@]}" \
        --json "$out/${name}_${size}_r${round}.json" 2>&1 | grep -v '^\[INFO\]' || {
        echo "bench.sh: $name failed at $size" >&2
        exit 1
      }
    done
  done
done

python3 - "$out" $sizes <<'PY'
import glob, json, os, statistics, sys
out, sizes = sys.argv[1], sys.argv[2:]

def medians(program, size):
    # (configuration, mode) -> median over rounds of each round's median ms, and the render calls.
    per = {}
    for path in sorted(glob.glob(os.path.join(out, f"{program}_{size}_r*.json"))):
        with open(path) as f:
            data = json.load(f)
        for row in data["rows"]:
            per.setdefault((row["configuration"], row["mode"]), []).append((row["median_ms"], row["render_calls"]))
    return {k: (statistics.median(v[0] for v in vals), vals[-1][1]) for k, vals in per.items()}

lines = ["size\tconfig\tmode\tours_calls\tbase_calls\tours_median_ms\tbase_median_ms\tratio\tlean_median_ms\tratio_to_lean"]
chart = []
for size in sizes:
    ours, base = medians("instancing_bench", size), medians("raw_gl_baseline", size)
    lean = medians("raw_gl_baseline_lean", size)
    for (config, mode), (ms, calls) in sorted(ours.items()):
        if not mode.startswith("F") or (config, mode) not in base:
            continue
        bms, bcalls = base[(config, mode)]
        lms = lean.get((config, mode), (float("nan"), 0))[0]
        lines.append(f"{size}\t{config}\t{mode}\t{calls}\t{bcalls}\t{ms:.2f}\t{bms:.2f}\t{ms / bms:.3f}\t{lms:.2f}\t{ms / lms:.3f}")
        chart.append((f"{size} c{config} {mode}", ms, bms, lms))
text = "\n".join(lines) + "\n"
with open(os.path.join(out, "ratios.tsv"), "w") as f:
    f.write(text)
with open(os.path.join(out, "chart.dat"), "w") as f:
    for label, ms, bms, lms in chart:
        f.write(f"\"{label}\" {ms:.3f} {bms:.3f} {lms:.3f}\n")
print()
print(text, end="")
PY

if command -v gnuplot >/dev/null 2>&1; then
  gnuplot <<GP
set terminal pngcairo size 1100,520 noenhanced
set output "$out/chart.png"
set title "Instancing ring: median ms per frame per mode (lower is better)"
set ylabel "ms per frame"
set style data histogram
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set xtics rotate by -35
set key outside top center horizontal
set yrange [0:*]
set grid ytics
plot "$out/chart.dat" using 2:xtic(1) title "instancing_bench --ring-only (engine + renderer)", \
     "" using 3 title "raw_gl_baseline (the renderer's GL calls)", \
     "" using 4 title "raw_gl_baseline --lean"
GP
  echo "chart: $out/chart.png"
else
  echo "bench.sh: gnuplot not found, no chart (apt-get install gnuplot-nox)" >&2
fi
echo "results: $out"
