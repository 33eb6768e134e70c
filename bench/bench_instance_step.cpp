// The per-instance CPU step every submission mode pays once per instance and
// frame: the orientation quaternion from three angles plus the angle
// advance, with and without refreshing the instance's GPU copies. And F1's
// work per instance besides the draw: the engine's (tripod placement,
// normalised orientation, matrix, world box, frustum test) against the same
// test written inline as the raw-GL ring has it.
//
// Timed over a whole ring in index order, as the frame runs it, so the
// figure per item includes walking the five arrays; the time per instance
// is the "items" rate's inverse (also reported as ns_per_instance).
#include <benchmark/benchmark.h>

#include "demo_logic.h"
#include "qnCamera.h"
#include "qnMesh.h"
#include "qnQuaternion.h"
#include "ring_maths.h"

namespace {

// `each(ring, i)` does instance i's work for one frame and says whether the
// instance counts (F1: whether it is drawn). Timed over a whole ring in index
// order, as the frame runs it.
template <typename Each>
void _overRing(benchmark::State& state, Each each) {
  const int instances = static_cast<int>(state.range(0));
  demo::RingData ring;
  ring.resize(instances);
  demo::RingRandom random;
  demo::generateRing(&ring, &random);
  int counted = 0;
  for (auto _ : state) {
    counted = 0;
    for (int i = 0; i < instances; ++i) counted += each(ring, i) ? 1 : 0;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * instances);
  state.counters["counted"] = counted;
  state.counters["ns_per_instance"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * instances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::OneK::kIs1000);
}

void _ringStep(benchmark::State& state, bool writeGpu) {
  demo::qnVector4 q;
  _overRing(state, [&](demo::RingData& ring, int i) {
    demo::stepInstance(&ring, i, 0.016f, writeGpu, &q);
    return true;
  });
}

// The raw-GL ring's start view of configuration 5's ring.
const demo::qnVector4 kOrigin(0.0f, 0.0f, 0.0f, 1.0f);
demo::qnVector4 _eye() {
  return demo::orbitPosition(demo::qnVector4(0.0f, 50.0f, 180.0f, 1.0f), kOrigin, 20.0f, 90.0f);
}

// The step and then `cull(ring, i, q)`: true when instance i, turned by q,
// is drawn.
template <typename Cull>
void _f1(benchmark::State& state, Cull cull) {
  demo::qnVector4 q;
  _overRing(state, [&](demo::RingData& ring, int i) {
    demo::stepInstance(&ring, i, 0.016f, false, &q);
    return cull(ring, i, q);
  });
}

void BM_F1_Engine(benchmark::State& state) {
  using namespace Quarnel_nsp;
  qnMesh element("SphereSat");
  element.buildSphere(1.1f, 3, 3);
  element.setBoundsMargin(0.1f, 0);
  element.finishBuild();
  qnCamera camera("bench");
  camera.setProjPerspParams(70.0f, 1.0f, 1.0f, 5000.0f);
  const qnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
  camera.setViewParams(_eye(), kOrigin, &up);
  qnTripod* tripod = element.getTripod();
  _f1(state, [&](const demo::RingData& ring, int i, const qnVector4& q) {
    tripod->setPosition(ring.basePositions[i]);
    tripod->setOrientation(qnQuaternion(q.m_x, q.m_y, q.m_z, q.m_w));
    tripod->update();
    element.update(0.0f);
    if (!camera.isObjectInFrustum(&element)) return false;
    benchmark::DoNotOptimize(tripod->getAbsoluteTransform());
    return true;
  });
}

void BM_F1_Inline(benchmark::State& state) {
  using namespace ringmaths;
  const Frustum frustum = frustumPlanes(multiply(perspective(70.0f, 1.0f, 1.0f, 5000.0f), lookAt(_eye(), kOrigin)));
  // The element's bounds with the demo's margin, as the engine has them.
  Quarnel_nsp::qnMesh element("SphereSat");
  element.buildSphere(1.1f, 3, 3);
  element.setBoundsMargin(0.1f, 0);
  element.finishBuild();
  Quarnel_nsp::qnBoundingBox box;
  element.getWorldBoundingBox(&box);
  const Box bounds{{box.m_center.m_x, box.m_center.m_y, box.m_center.m_z},
                   {0.5f * box.m_size.m_x, 0.5f * box.m_size.m_y, 0.5f * box.m_size.m_z}};
  _f1(state, [&](const demo::RingData& ring, int i, const demo::qnVector4& q) {
    const Mat4 model = instanceMatrix(q, ring.basePositions[i]);
    if (!boxInFrustum(frustum, bounds, model)) return false;
    benchmark::DoNotOptimize(model);
    return true;
  });
}

void BM_StepInstance_F1F2(benchmark::State& state) { _ringStep(state, false); }
void BM_StepInstance_F3F6(benchmark::State& state) { _ringStep(state, true); }

// 10,000 and 20,000 instances: the ring sizes of the seven configurations.
BENCHMARK(BM_StepInstance_F1F2)->Arg(10000)->Arg(20000);
BENCHMARK(BM_StepInstance_F3F6)->Arg(10000)->Arg(20000);
// Configuration 5's ring: the step plus the culling work of mode F1.
BENCHMARK(BM_F1_Engine)->Arg(10000);
BENCHMARK(BM_F1_Inline)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
