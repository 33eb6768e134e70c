#!/usr/bin/env bash
# Builds the image loader's fuzz target with clang and libFuzzer (its own
# build folder, build-fuzz/ or $QN_FUZZ_BUILD_DIR) and runs it on a corpus
# that starts from one small picture of every format the loaders handle.
#   scripts/fuzz.sh [SECONDS] [extra libFuzzer options]   (default 600 s)
# Findings (crash-*, leak-*, timeout-*, oom-*) are written to
# $QN_FUZZ_BUILD_DIR/findings; rerun one with
#   build-fuzz/bin/fuzz_image_loader_memory FILE
# A picture that keeps the loader busy for more than 5 s counts as a
# time-out; one that makes it allocate over 1 GB at once as out of memory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-600}"
shift || true

"$root/scripts/install-deps.sh"
# shellcheck source=lib/apt.sh
source "$root/scripts/lib/apt.sh"
apt_install clang libclang-rt-14-dev

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DQN_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target fuzz_image_loader_memory fuzz_image_loader_seeds

corpus="$build/corpus"
findings="$build/findings"
mkdir -p "$corpus" "$findings"
"$build/bin/fuzz_image_loader_seeds" "$corpus"
"$build/bin/fuzz_image_loader_memory" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$findings/" "$@" "$corpus"
