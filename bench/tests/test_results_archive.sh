#!/usr/bin/env bash
# The recorded rounds of the last two series give back, through bench.sh's
# summary, exactly the tables kept beside them in bench/results: the archive
# is complete and the summary still reads it as it did.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
results="$root/bench/results"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tar -xJf "$results/rounds_series3_2026-12-16.tar.xz" -C "$work"
tar -xJf "$results/rounds_series4_2026-12-17.tar.xz" -C "$work"

failed=0
check() { # <what> <made> <kept>
  if diff -u "$3" "$2" >"$work/diff"; then
    echo "ok   $1"
  else
    echo "FAIL $1 differs from $(basename "$3"):"
    sed 's/^/  | /' "$work/diff"
    failed=$((failed + 1))
  fi
}
rounds="$work/instancing_c5_idle_rounds_2026-12-16"
bash "$root/scripts/bench.sh" --summarize-only --out "$rounds" >/dev/null 2>&1
check "ratios of the c5 rounds" "$rounds/ratios.tsv" "$results/instancing_c5_idle_2026-12-16.tsv"
rounds="$work/instancing_c5_rounds_2026-12-17"
bash "$root/scripts/bench.sh" --summarize-only --out "$rounds" >/dev/null 2>&1
check "ratios of the fourth series' rounds" "$rounds/ratios.tsv" "$results/instancing_c5_2026-12-17.tsv"
rounds="$work/instancing_sweep_idle_rounds_2026-12-16"
bash "$root/scripts/bench.sh" --summarize-only --instances 1 --out "$rounds" >/dev/null 2>&1
check "sweep of the sweep rounds" "$rounds/sweep.tsv" "$results/instancing_sweep_idle_2026-12-16.tsv"
check "slopes of the sweep rounds" "$rounds/slopes.tsv" "$results/instancing_sweep_idle_slopes_2026-12-16.tsv"
echo "$((4 - failed)) passed, $failed failed"
[ "$failed" = 0 ]
