#!/usr/bin/env bash
# Measures the demo's ring against the raw-GL ring and the driver's floor,
# writes the ratios per mode with the ring's CPU and GPU time, and charts.
#
#   scripts/bench.sh [--build DIR] [--out DIR] [--sizes "64x64 1024x600"] [--rounds N]
#                    [--instances LIST] [--large-frames W,F] [--summarize-only]
#                    [-- options for instancing_bench, e.g. --config 5 --modes 2,3,4 --frames 10]
#
# Each round is one run of instancing_bench --ring-only --interleave: the
# demo's frame code with the ring as the only drawn object, and beside it on
# windows of their own the raw-GL ring issuing the renderer's GL calls, the
# lean raw-GL ring and the floor (the whole ring in one instanced draw; see
# bench/raw_gl_ring.h), taking turns frame by frame, so that a slow spell of
# the machine falls on all four alike. A round's ratio is ours / raw GL (or
# / floor) of that round's medians; ratios.tsv gives per mode the median of
# the rounds' figures and the lowest and highest round ratio, and the
# medians of the ring's CPU and GPU time per side.
#
# --instances 400,4000,40000: a scaling sweep, one run per ring size N and
# round (sizes of N >= 400000 use the warm-up and timed frames of
# --large-frames, default 1,3); sweep.tsv, slopes.tsv (log-log slope of ms
# per frame against N per curve, and where instancing overtakes one draw per
# instance) and sweep.png. Sweeps default to modes 2,5 (F2, F5; the floor
# always runs).
#
# --summarize-only runs nothing: it writes the tables and charts from the
# round files already in --out (e.g. a folder unpacked from one of
# bench/results/rounds_*.tar.xz; give --instances for a sweep's folder).
#
# Defaults keep a run on a 2-core llvmpipe machine to a few minutes:
# configuration 5, all six modes, 3 warm-up and 10 timed frames, two sizes,
# one round. Needs python3; gnuplot for the charts.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out=""
sizes=""
rounds=1
instances=""
large_frames="1,3"
summarize_only=0
passthrough=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --instances) instances="$2"; shift 2 ;;
    --large-frames) large_frames="$2"; shift 2 ;;
    --summarize-only) summarize_only=1; shift ;;
    --) shift; passthrough=("$@"); break ;;
    -h|--help) sed -n '2,32p' "$0"; exit 0 ;;
    *) echo "bench.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$rounds" in ''|*[!0-9]*|0) echo "bench.sh: --rounds needs a positive number" >&2; exit 2 ;; esac
[[ "$large_frames" =~ ^[0-9]+,[1-9][0-9]*$ ]] || { echo "bench.sh: --large-frames needs W,F (e.g. 1,3)" >&2; exit 2; }
if [ -n "$instances" ]; then
  [[ "$instances" =~ ^[1-9][0-9]*(,[1-9][0-9]*)*$ ]] || { echo "bench.sh: --instances needs a list like 400,4000" >&2; exit 2; }
  sizes="${sizes:-64x64}"
  [ ${#passthrough[@]} -gt 0 ] || passthrough=(--config 5 --modes 2,5 --warmup 2 --frames 5)
else
  sizes="${sizes:-64x64 1024x600}"
  [ ${#passthrough[@]} -gt 0 ] || passthrough=(--config 5 --warmup 3 --frames 10)
fi
for size in $sizes; do
  [[ "$size" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || { echo "bench.sh: size $size is not WIDTHxHEIGHT" >&2; exit 2; }
done
out="${out:-$build/bench-results}"
bin="$build/bin"
if [ "$summarize_only" = 0 ] && [ ! -x "$bin/instancing_bench" ]; then
  echo "bench.sh: $bin/instancing_bench is missing; build it with: cmake --build $build --target instancing_bench" >&2
  exit 1
fi
mkdir -p "$out"

# One round at one window size; $1 size, $2 round, $3 N ("" for the configuration's own).
run_round() {
  local size="$1" round="$2" n="$3" width height name extra=()
  width="${size%x*}"
  height="${size#*x}"
  name="ring_${size}_r${round}.json"
  if [ -n "$n" ]; then
    name="ring_${size}_n${n}_r${round}.json"
    extra=(--instances "$n")
    [ "$n" -ge 400000 ] && extra+=(--warmup "${large_frames%,*}" --frames "${large_frames#*,}")
  fi
  echo "== $size${n:+ N=$n} (round $round)"
  # Four windows side by side on a private screen wide enough for them.
  QN_XVFB_SCREEN="$((4 * (width + 16)))x$((height > 480 ? height : 480))x24" \
    "$here/with-display.sh" "$bin/instancing_bench" --ring-only --interleave --size "$size" \
    "${passthrough[@]}" "${extra[@]}" --json "$out/$name" 2>&1 | grep -v '^\[INFO\]' || {
    echo "bench.sh: instancing_bench failed at $size${n:+ N=$n}" >&2
    exit 1
  }
}

for size in $sizes; do
  [ "$summarize_only" = 0 ] || break
  for round in $(seq 1 "$rounds"); do
    if [ -n "$instances" ]; then
      for n in ${instances//,/ }; do run_round "$size" "$round" "$n"; done
    else
      run_round "$size" "$round" ""
    fi
  done
done

python3 - "$out" "${instances:+sweep}" $sizes <<'PY'
import glob, json, math, os, re, statistics, sys
out, sweep, sizes = sys.argv[1], sys.argv[2] == "sweep", sys.argv[3:]
SIDES = {"": "ours", "raw_gl": "base", "raw_gl_lean": "lean", "floor": "floor"}
pattern = r"ring_(.+?)_n(\d+)_r\d+\.json" if sweep else r"ring_(.+?)_r\d+\.json"

# (size, configuration, N, mode) -> side -> {"ms"|"cpu"|"gpu": [one figure per round]}; and the draw counts.
per, calls = {}, {}
for path in sorted(glob.glob(os.path.join(out, "ring_*.json"))):
    match = re.fullmatch(pattern, os.path.basename(path))
    if not match or match.group(1) not in sizes:
        continue
    with open(path) as f:
        for row in json.load(f)["rows"]:
            side = SIDES[row["side"]]
            mode = row["beside"] if side == "floor" else row["mode"]
            if not mode.startswith("F"):
                continue
            key = (match.group(1), row["configuration"], row["instances"], mode)
            figures = per.setdefault(key, {}).setdefault(side, {"ms": [], "cpu": [], "gpu": []})
            figures["ms"].append(row["median_ms"])
            figures["cpu"].append(row["ring_cpu_ms"])
            if row["ring_gpu_ms"] is not None:
                figures["gpu"].append(row["ring_gpu_ms"])
            if side != "floor":
                calls.setdefault(key, set()).add(row["render_calls"])


def median(values):
    return statistics.median(values) if values else float("nan")


def ratios(sides, over, what="ms"):
    return [o / b for o, b in zip(sides["ours"][what], sides[over][what]) if b > 0] if over in sides else []


# cpu_ratio: the rounds' median of ours / raw GL in ring CPU time, which a
# busy machine disturbs far less than the frame's wall time.
columns = ["size", "config", "N", "mode", "calls", "ours_ms", "base_ms", "lean_ms", "floor_ms", "ratio",
           "ratio_low", "ratio_high", "ratio_to_lean", "ratio_to_floor", "cpu_ratio", "ours_cpu_ms", "ours_gpu_ms",
           "base_cpu_ms", "base_gpu_ms", "floor_cpu_ms", "floor_gpu_ms"]
lines, table = ["\t".join(columns)], {}
for key in sorted(per, key=lambda k: (sizes.index(k[0]), k[1], k[2], k[3])):
    sides = per[key]
    ms = {name: median(f["ms"]) for name, f in sides.items()}
    to_base, to_lean, to_floor = ratios(sides, "base"), ratios(sides, "lean"), ratios(sides, "floor")
    drawn = "/".join(str(c) for c in sorted(calls[key]))  # one figure when all sides agree
    fig = lambda side, what: median(sides[side][what]) if side in sides else float("nan")  # noqa: E731
    values = [key[0], key[1], key[2], key[3], drawn, ms.get("ours"), ms.get("base"), ms.get("lean"),
              ms.get("floor"), median(to_base), min(to_base, default=float("nan")),
              max(to_base, default=float("nan")), median(to_lean), median(to_floor),
              median(ratios(sides, "base", "cpu")), fig("ours", "cpu"),
              fig("ours", "gpu"), fig("base", "cpu"), fig("base", "gpu"), fig("floor", "cpu"), fig("floor", "gpu")]
    text = [f"{v:.3f}" if isinstance(v, float) and 9 <= i <= 14 else
            f"{v:.2f}" if isinstance(v, float) else str(v) for i, v in enumerate(values)]
    lines.append("\t".join(text))
    table[key] = ms
text = "\n".join(lines) + "\n"
with open(os.path.join(out, "sweep.tsv" if sweep else "ratios.tsv"), "w") as f:
    f.write(text)
print()
print(text, end="")

if not sweep:
    with open(os.path.join(out, "chart.dat"), "w") as f:
        for (size, config, n, mode), ms in table.items():
            f.write(f"\"{size} c{config} {mode}\" {ms['ours']:.3f} {ms['base']:.3f} {ms['lean']:.3f} "
                    f"{ms.get('floor', float('nan')):.3f}\n")
    sys.exit(0)

# Scaling: one curve per (size, mode) for our frame, and the floor's (taken
# beside every mode; the medians of all its rounds).
curves = {}
for (size, config, n, mode), ms in table.items():
    curves.setdefault((size, mode), {})[n] = ms["ours"]
    curves.setdefault((size, "floor"), {}).setdefault(n, []).append(ms["floor"])
for key, points in curves.items():
    if key[1] == "floor":
        curves[key] = {n: statistics.median(v) for n, v in points.items()}


def slope(points):
    xs = [math.log10(n) for n in sorted(points)]
    ys = [math.log10(points[n]) for n in sorted(points)]
    if len(xs) < 2:
        return float("nan")
    mx, my = statistics.mean(xs), statistics.mean(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


# slope_upper_half: over the larger half of the sizes, where the fixed cost
# of a frame no longer hides the cost per instance.
lines = ["size\tcurve\tslope_all\tslope_upper_half\tslope_last_two\tms_at_each_N"]
for (size, curve), points in sorted(curves.items()):
    ns = sorted(points)
    last = {n: points[n] for n in ns[-2:]}
    upper = {n: points[n] for n in ns[len(ns) // 2:]}
    lines.append(f"{size}\t{curve}\t{slope(points):.3f}\t{slope(upper):.3f}\t{slope(last):.3f}\t" +
                 " ".join(f"{n}:{points[n]:.2f}" for n in ns))
# Where hardware instancing (F5) starts to beat one draw per instance (F2).
for size in sizes:
    f2, f5 = curves.get((size, "F2"), {}), curves.get((size, "F5"), {})
    faster = [n for n in sorted(f2) if n in f5 and f5[n] < f2[n]]
    slower = [n for n in sorted(f2) if n in f5 and f5[n] >= f2[n]]
    lines.append(f"{size}\tF5 faster than F2 at N\t{','.join(map(str, faster)) or '-'}\t"
                 f"not at\t{','.join(map(str, slower)) or '-'}\t")
text = "\n".join(lines) + "\n"
with open(os.path.join(out, "slopes.tsv"), "w") as f:
    f.write(text)
print()
print(text, end="")
with open(os.path.join(out, "sweep.dat"), "w") as f:
    for (size, curve), points in sorted(curves.items()):
        f.write(f"# {size} {curve}\n")
        for n in sorted(points):
            f.write(f"{n} {points[n]:.4f}\n")
        f.write("\n\n")
with open(os.path.join(out, "sweep.names"), "w") as f:
    f.write("\n".join(f"{size} {curve}" for size, curve in sorted(curves)) + "\n")
PY

if ! command -v gnuplot >/dev/null 2>&1; then
  echo "bench.sh: gnuplot not found, no chart (apt-get install gnuplot-nox)" >&2
elif [ -n "$instances" ]; then
  plots=""
  index=0
  while read -r name; do
    label="demo frame ${name#* }"
    [ "${name#* }" = floor ] && label="floor (one instanced draw, raw GL)"
    [ $index -gt 0 ] && plots+=", "
    plots+="\"$out/sweep.dat\" index $index using 1:2 with linespoints lw 2 title \"${name%% *} $label\""
    index=$((index + 1))
  done <"$out/sweep.names"
  gnuplot <<GP
set terminal pngcairo size 900,600 noenhanced
set output "$out/sweep.png"
set title "Instancing ring: ms per frame against ring size N (log-log, lower is better)"
set xlabel "instances N"
set ylabel "ms per frame"
set logscale xy
set format x "%.0f"
set grid xtics ytics mxtics mytics
set key top left
plot $plots
GP
  echo "chart: $out/sweep.png"
else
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
     "" using 4 title "raw GL, lean", \
     "" using 5 title "floor (one instanced draw)"
GP
  echo "chart: $out/chart.png"
fi
echo "results: $out"
