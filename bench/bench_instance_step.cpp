// The per-instance CPU step every submission mode pays once per instance and
// frame: the orientation quaternion from three angles plus the angle
// advance, with and without refreshing the instance's GPU copies.
//
// Timed over a whole ring in index order, as the frame runs it, so the
// figure per item includes walking the five arrays; the time per instance
// is the "items" rate's inverse (also reported as ns_per_instance).
#include <benchmark/benchmark.h>

#include "demo_logic.h"

namespace {

void _ringStep(benchmark::State& state, bool writeGpu) {
  const int instances = static_cast<int>(state.range(0));
  demo::RingData ring;
  ring.resize(instances);
  demo::RingRandom random;
  demo::generateRing(&ring, &random);
  demo::qnVector4 q;
  for (auto _ : state) {
    for (int i = 0; i < instances; ++i) demo::stepInstance(&ring, i, 0.016f, writeGpu, &q);
    benchmark::DoNotOptimize(q);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * instances);
  state.counters["ns_per_instance"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * instances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::OneK::kIs1000);
}

void BM_StepInstance_F1F2(benchmark::State& state) { _ringStep(state, false); }
void BM_StepInstance_F3F6(benchmark::State& state) { _ringStep(state, true); }

// 10,000 and 20,000 instances: the ring sizes of the seven configurations.
BENCHMARK(BM_StepInstance_F1F2)->Arg(10000)->Arg(20000);
BENCHMARK(BM_StepInstance_F3F6)->Arg(10000)->Arg(20000);

}  // namespace

BENCHMARK_MAIN();
