#!/usr/bin/env bash
# Measures the demo's ring against the raw-GL ring, writes the ratio per mode
# and a chart of ms per frame per mode.
#
#   scripts/bench.sh [--build DIR] [--out DIR] [--sizes "64x64 1024x600"] [--rounds N]
#                    [-- options for instancing_bench, e.g. --config 5 --modes 2,3,4 --frames 10]
#
# Each round is one run of instancing_bench --ring-only --interleave: the
# demo's frame code with the ring as the only drawn object, and beside it on
# windows of their own the raw-GL ring issuing the renderer's GL calls and
# the lean raw-GL ring (see bench/raw_gl_ring.h), taking turns frame by
# frame, so that a slow spell of the machine falls on all three alike. A
# round's ratio is ours / raw GL of that round's medians; ratios.tsv gives
# per mode the median of the rounds' figures and the lowest and highest
# round ratio. Defaults keep a run on a 2-core llvmpipe machine to a few
# minutes: configuration 5, all six modes, 3 warm-up and 10 timed frames,
# two sizes, one round. Needs python3; gnuplot for the chart.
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
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "bench.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$rounds" in ''|*[!0-9]*|0) echo "bench.sh: --rounds needs a positive number" >&2; exit 2 ;; esac
for size in $sizes; do
  [[ "$size" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || { echo "bench.sh: size $size is not WIDTHxHEIGHT" >&2; exit 2; }
done
out="${out:-$build/bench-results}"
bin="$build/bin"
if [ ! -x "$bin/instancing_bench" ]; then
  echo "bench.sh: $bin/instancing_bench is missing; build it with: cmake --build $build --target instancing_bench" >&2
  exit 1
fi
mkdir -p "$out"

for size in $sizes; do
  width="${size%x*}"
  height="${size#*x}"
  for round in $(seq 1 "$rounds"); do
    echo "== $size (round $round)"
    # Three windows side by side on a private screen wide enough for them.
    QN_XVFB_SCREEN="$((3 * (width + 16)))x$((height > 480 ? height : 480))x24" \
      "$here/with-display.sh" "$bin/instancing_bench" --ring-only --interleave --size "$size" \
      "${passthrough[@]}" --json "$out/ring_${size}_r${round}.json" 2>&1 | grep -v '^\[INFO\]' || {
      echo "bench.sh: instancing_bench failed at $size" >&2
      exit 1
    }
  done
done

python3 - "$out" $sizes <<'PY'
import glob, json, os, statistics, sys
out, sizes = sys.argv[1], sys.argv[2:]
SIDES = {"": "ours", "raw_gl": "base", "raw_gl_lean": "lean"}

lines = ["size\tconfig\tmode\tcalls\tours_ms\tbase_ms\tlean_ms\tratio\tratio_low\tratio_high\tratio_to_lean"]
chart = []
for size in sizes:
    # (configuration, mode) -> side -> [round median ms], and the draw counts of each side.
    per, calls = {}, {}
    for path in sorted(glob.glob(os.path.join(out, f"ring_{size}_r*.json"))):
        with open(path) as f:
            for row in json.load(f)["rows"]:
                if not row["mode"].startswith("F"):
                    continue
                key = (row["configuration"], row["mode"])
                per.setdefault(key, {}).setdefault(SIDES[row["side"]], []).append(row["median_ms"])
                calls.setdefault(key, set()).add(row["render_calls"])
    for key in sorted(per):
        sides = per[key]
        ratios = [o / b for o, b in zip(sides["ours"], sides["base"])]
        to_lean = [o / l for o, l in zip(sides["ours"], sides["lean"])]
        ms = {name: statistics.median(values) for name, values in sides.items()}
        drawn = "/".join(str(c) for c in sorted(calls[key]))  # one figure when all sides agree
        lines.append(f"{size}\t{key[0]}\t{key[1]}\t{drawn}\t{ms['ours']:.2f}\t{ms['base']:.2f}\t{ms['lean']:.2f}\t"
                     f"{statistics.median(ratios):.3f}\t{min(ratios):.3f}\t{max(ratios):.3f}\t"
                     f"{statistics.median(to_lean):.3f}")
        chart.append((f"{size} c{key[0]} {key[1]}", ms["ours"], ms["base"], ms["lean"]))
text = "\n".join(lines) + "\n"
with open(os.path.join(out, "ratios.tsv"), "w") as f:
    f.write(text)
with open(os.path.join(out, "chart.dat"), "w") as f:
    for label, ours, base, lean in chart:
        f.write(f"\"{label}\" {ours:.3f} {base:.3f} {lean:.3f}\n")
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
plot "$out/chart.dat" using 2:xtic(1) title "demo frame, ring only (engine + renderer)", \
     "" using 3 title "raw GL, the renderer's calls", \
     "" using 4 title "raw GL, lean"
GP
  echo "chart: $out/chart.png"
else
  echo "bench.sh: gnuplot not found, no chart (apt-get install gnuplot-nox)" >&2
fi
echo "results: $out"
