// Benchmarks of the runtime itself: update dispatch against a bare loop of
// virtual calls, the cost of switched-off objects, resuming routines,
// instantiating a prefab tree, loading Level1, and the spatial grid.
#include <chrono>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench.h"
#include "platform/content.h"
#include "platform/runtime.h"
#include "platform/spatial.h"

namespace {

using namespace dw;

// The same trivial body as the bare baseline.
class BenchTick : public Component {
 public:
  int64_t count = 0;
  static void reflect(TypeBuilder<BenchTick>&) {}
  void update() override { ++count; }
};
DW_REGISTER(BenchTick);

class BenchWaiter : public Component {
 public:
  int32_t resumed = 0;
  static void reflect(TypeBuilder<BenchWaiter>& b) { DW_FIELD(b, BenchWaiter, resumed); }
  Routine waitOnce() {
    co_await waitSeconds(0.001);
    ++resumed;
  }
};
DW_REGISTER(BenchWaiter);

// Prefab parts with every kind of field, references pointing inside the tree.
class BenchPrefabPart : public Component {
 public:
  int32_t hp = 100;
  float speed = 2.5f;
  std::string label = "part";
  Vec3 offset{1, 2, 3};
  bool armed = true;
  ObjRef target;
  Ref<BenchPrefabPart> peer;
  std::vector<ObjRef> links;
  static void reflect(TypeBuilder<BenchPrefabPart>& b) {
    DW_FIELD(b, BenchPrefabPart, hp);
    DW_FIELD(b, BenchPrefabPart, speed);
    DW_FIELD(b, BenchPrefabPart, label);
    DW_FIELD(b, BenchPrefabPart, offset);
    DW_FIELD(b, BenchPrefabPart, armed);
    DW_FIELD(b, BenchPrefabPart, target);
    DW_FIELD(b, BenchPrefabPart, peer);
    DW_FIELD(b, BenchPrefabPart, links);
  }
  void awake() override { hp += 1; }
};
DW_REGISTER(BenchPrefabPart);

class BenchPrefabMarker : public Component {
 public:
  std::string kind = "marker";
  float weight = 1;
  ObjRef owner;
  static void reflect(TypeBuilder<BenchPrefabMarker>& b) {
    DW_FIELD(b, BenchPrefabMarker, kind);
    DW_FIELD(b, BenchPrefabMarker, weight);
    DW_FIELD(b, BenchPrefabMarker, owner);
  }
};
DW_REGISTER(BenchPrefabMarker);

// An engine, made current on creation.
struct World {
  Engine engine;
  World() { engine.makeCurrent(); }
};

// `active` objects with a ticking component, and `inactive` objects that
// each have one too: built active, run for two frames, then switched off.
std::unique_ptr<World> tickWorld(int active, int inactive) {
  auto w = std::make_unique<World>();
  Engine& e = w->engine;
  e.beginConstruction();
  std::vector<SceneObject*> off;
  for (int i = 0; i < active; ++i) e.constructComponent(*e.constructObject("Tick", nullptr, true), typeOf<BenchTick>(), true);
  for (int i = 0; i < inactive; ++i) {
    off.push_back(e.constructObject("Off", nullptr, true));
    e.constructComponent(*off.back(), typeOf<BenchTick>(), true);
  }
  e.endConstruction();
  e.frame();  // start calls and the first updates
  e.frame();
  for (SceneObject* o : off) o->setActive(false);
  e.frame();
  return w;
}

// The ticks of every component of the world, by whether its object is active.
std::pair<int64_t, int64_t> ticks(Engine& e) {
  std::pair<int64_t, int64_t> t;
  for (SceneObject* o : e.roots())
    for (auto& c : o->components())
      if (auto* tick = dynamic_cast<BenchTick*>(c.get())) (o->activeSelf() ? t.first : t.second) += tick->count;
  return t;
}

// Runs a and b in alternating batches, timing each side, so drifts of a
// shared machine (clock speed, other work) hit both alike. Reports a_ns and
// b_ns, the time per call of each.
template <class A, class B>
void alternate(benchmark::State& state, int batch, A&& a, B&& b) {
  double ta = 0, tb = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    auto t0 = bench::Clock::now();
    for (int i = 0; i < batch; ++i) a();
    auto t1 = bench::Clock::now();
    for (int i = 0; i < batch; ++i) b();
    ta += std::chrono::duration<double>(t1 - t0).count();
    tb += bench::secondsSince(t1);
    calls += batch;
  }
  state.counters["a_ns"] = ta * 1e9 / static_cast<double>(calls);
  state.counters["b_ns"] = tb * 1e9 / static_cast<double>(calls);
}

constexpr int kDispatchCount = 10000;

World& dispatchWorld() {
  static auto w = tickWorld(kDispatchCount, 0);
  return *w;
}

std::vector<std::unique_ptr<bench::BareBase>>& bareObjects() {
  static std::vector<std::unique_ptr<bench::BareBase>> objs = [] {
    std::vector<std::unique_ptr<bench::BareBase>> v;
    for (int i = 0; i < kDispatchCount; ++i) v.emplace_back(bench::newBareCounter());
    return v;
  }();
  return objs;
}

constexpr int kInactive = 100000;

World& withInactive() {
  static auto w = tickWorld(100, kInactive);
  return *w;
}

World& withoutInactive() {
  static auto w = tickWorld(100, 0);
  return *w;
}

// a: one frame over 10,000 ticking components; b: the bare loop over 10,000
// heap objects with the same body.
void BM_UpdateDispatch(benchmark::State& state) {
  Engine& e = dispatchWorld().engine;
  auto& objs = bareObjects();
  if (bench::bareSize() != sizeof(BenchTick)) {
    state.SkipWithError("the bare objects are not the size of the component");
    return;
  }
  const int64_t ticks0 = ticks(e).first, bare0 = bench::bareCount(*objs.front());
  const int64_t frames0 = e.frameCount();
  alternate(
      state, 10, [&] { e.frame(); },
      [&] { bench::updateEach(objs); });
  const int64_t frames = e.frameCount() - frames0;
  if (ticks(e).first - ticks0 != frames * kDispatchCount || bench::bareCount(*objs.front()) - bare0 != frames)
    state.SkipWithError("a loop skipped calls");
}

// The same frame against the bare loop over the engine's own components in
// update order: what is left of the gap is the frame's own cost, not where
// the components live in memory.
void BM_UpdateDispatchSameObjects(benchmark::State& state) {
  Engine& e = dispatchWorld().engine;
  std::vector<Component*> comps;
  for (SceneObject* o : e.allObjects()) comps.push_back(o->components().front().get());
  alternate(
      state, 10, [&] { e.frame(); },
      [&] { bench::updateEach(comps); });
}

// a: a frame with 100 active components and 100,000 switched-off objects;
// b: the same frame without them.
void BM_InactiveOverhead(benchmark::State& state) {
  Engine& with = withInactive().engine;
  Engine& without = withoutInactive().engine;
  with.makeCurrent();
  const auto before = ticks(with);
  const int64_t frames0 = with.frameCount();
  alternate(
      state, 200, [&] { with.frame(); }, [&] { without.frame(); });
  const auto after = ticks(with);
  // The switched-off components ran before (two ticks each) and not since.
  if (before.second != 2 * kInactive || after.second != before.second ||
      after.first - before.first != 100 * (with.frameCount() - frames0))
    state.SkipWithError("switched-off components ran, or active ones did not");
}

constexpr int kRoutines = 10000;

// Each iteration: 10,000 routines wait on seconds waits (untimed), then one
// frame resumes each of them once (timed).
void BM_RoutineResume(benchmark::State& state) {
  World w;
  Engine& e = w.engine;
  std::vector<BenchWaiter*> waiters;
  for (int i = 0; i < kRoutines; ++i) waiters.push_back(e.createObject("W")->addComponent<BenchWaiter>().get());
  e.frame();
  for (auto _ : state) {
    for (BenchWaiter* c : waiters) c->startRoutine(c->waitOnce());
    auto t0 = bench::Clock::now();
    e.frame();
    state.SetIterationTime(bench::secondsSince(t0));
    if (e.liveRoutines() != 0 || waiters.front()->resumed == 0) state.SkipWithError("routines were not resumed");
  }
}

// A 20-object tree (root, 4 children, 12 grandchildren, 3 below those) with
// 30 components, held under a switched-off holder like a prefab template.
ObjRef buildPrefabTemplate(Engine& e) {
  e.beginConstruction();
  SceneObject* holder = e.constructObject("(prefabs)", nullptr, false);
  std::vector<SceneObject*> nodes;
  auto parentOf = [](int i) { return i == 0 ? -1 : i <= 4 ? 0 : i <= 16 ? 1 + (i - 5) / 3 : 5 + (i - 17) * 3; };
  for (int i = 0; i < 20; ++i) {
    int p = parentOf(i);
    nodes.push_back(e.constructObject("Node" + std::to_string(i), p < 0 ? holder : nodes[static_cast<size_t>(p)], true));
    nodes.back()->setLocalPosition({static_cast<float>(i), 0, 1});
  }
  std::vector<BenchPrefabPart*> parts;
  for (int i = 0; i < 20; ++i)
    parts.push_back(static_cast<BenchPrefabPart*>(e.constructComponent(*nodes[static_cast<size_t>(i)], typeOf<BenchPrefabPart>(), true)));
  for (int i = 0; i < 20; ++i) {
    auto u = static_cast<size_t>(i);
    BenchPrefabPart* part = parts[u];
    part->target = nodes[(u + 1) % 20];
    part->peer = parts[(u * 7) % 20];
    part->links = {nodes[0], nodes[static_cast<size_t>(std::max(parentOf(i), 0))], nodes[(u + 3) % 20]};
    if (i < 10) {
      auto* m = static_cast<BenchPrefabMarker*>(e.constructComponent(*nodes[u], typeOf<BenchPrefabMarker>(), true));
      m->owner = nodes[0];
    }
  }
  e.endConstruction();
  return nodes[0];
}

void BM_InstantiatePrefab20(benchmark::State& state) {
  World w;
  Engine& e = w.engine;
  ObjRef templ = buildPrefabTemplate(e);
  {
    ObjRef probe = e.instantiate(templ);
    auto* part = probe->component<BenchPrefabPart>();
    if (!part || part->target.get() != probe->children().front() || part->target.get() == templ->children().front())
      state.SkipWithError("references inside the tree were not redirected to the copy");
    e.destroy(probe);
    e.frame();
  }
  std::vector<ObjRef> copies;
  for (auto _ : state) {
    auto t0 = bench::Clock::now();
    ObjRef copy = e.instantiate(templ);
    state.SetIterationTime(bench::secondsSince(t0));
    copies.push_back(copy);
    if (copies.size() == 200) {  // keep the world small: clear out, untimed
      for (ObjRef c : copies) e.destroy(c);
      e.frame();
      copies.clear();
    }
  }
}

// Parse and validate the content, then build Level1 into a fresh engine (its
// teardown is not timed).
void BM_LoadLevel1(benchmark::State& state) {
  for (auto _ : state) {
    auto engine = std::make_unique<Engine>();
    engine->makeCurrent();
    std::vector<ContentError> errors;
    auto t0 = bench::Clock::now();
    auto content = Content::load(DRIFTWOOD_CONTENT_DIR, errors);
    bool loaded = false;
    if (content) {
      engine->setSource(content.get());
      loaded = engine->loadSceneNow("Level1");
    }
    state.SetIterationTime(bench::secondsSince(t0));
    if (!content || !loaded) {
      for (size_t i = 0; i < errors.size() && i < 10; ++i) std::cerr << "content: " << errors[i].str() << "\n";
      if (!content) std::cerr << "content: " << errors.size() << " error(s); Level1 not loaded\n";
      else std::cerr << "content: no scene Level1\n";
      state.SkipWithError("Level1 did not load");
      break;
    }
    engine.reset();  // before the content it points at
  }
}

// Nearest accepted item among 5,000 spread over 100 m x 100 m (the agents'
// layout), half of them accepted.
void BM_SpatialNearest5000(benchmark::State& state) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-50, 50);
  SpatialGrid grid(4.0f);
  for (int i = 0; i < 5000; ++i) grid.insert(i, {d(rng), 0, d(rng)});
  std::vector<Vec3> queries;
  for (int i = 0; i < 1024; ++i) queries.push_back({d(rng), 0, d(rng)});
  size_t q = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    sum += grid.nearest(queries[q++ & 1023], INFINITY, [](int id) { return (id & 1) != 0; });
  }
  benchmark::DoNotOptimize(sum);
}

}  // namespace

namespace bench {

Suite runtimeSuite() {
  Suite s;
  s.prepare = [] {
    dispatchWorld();
    bareObjects();
    withoutInactive();
    withInactive();
  };
  s.registerBenchmarks = [] {
    benchmark::RegisterBenchmark("update_dispatch", BM_UpdateDispatch)->MinTime(0.2)->Repetitions(9);
    benchmark::RegisterBenchmark("update_dispatch_same_objects", BM_UpdateDispatchSameObjects)
        ->MinTime(0.2)
        ->Repetitions(5);
    benchmark::RegisterBenchmark("inactive_overhead", BM_InactiveOverhead)->MinTime(0.2)->Repetitions(9);
    benchmark::RegisterBenchmark("routine_resume_10k", BM_RoutineResume)->UseManualTime()->Iterations(100)->Repetitions(3);
    benchmark::RegisterBenchmark("instantiate_prefab20", BM_InstantiatePrefab20)
        ->UseManualTime()
        ->Iterations(4000)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("load_level1", BM_LoadLevel1)->UseManualTime()->Iterations(20)->Repetitions(3);
    benchmark::RegisterBenchmark("spatial_nearest_5000", BM_SpatialNearest5000)->MinTime(0.1)->Repetitions(3);
  };
  s.optional = {"load_level1"};  // prints n/a while the content does not load
  s.figures = [](const Results& r, std::vector<Figure>& out) {
    out.push_back({"update_dispatch_ratio", r.ratio("update_dispatch"), "x", 2});
    // Diagnostic: the same frame against a bare loop over the very same components.
    out.push_back({"update_dispatch_same_objects_ratio", r.ratio("update_dispatch_same_objects"), "x", 2});
    out.push_back({"inactive_overhead_ratio", r.ratio("inactive_overhead"), "x", 3});
    out.push_back({"routine_resume_ns", r.ns("routine_resume_10k") / kRoutines, "ns", 1});
    out.push_back({"instantiate_prefab20_us", r.ns("instantiate_prefab20") / 1e3, "us", 2});
    if (r.has("load_level1") && !r.failed().count("load_level1"))
      out.push_back({"level1_load_ms", r.ns("load_level1") / 1e6, "ms", 3});
    else
      out.push_back({"level1_load_ms", "n/a"});
    out.push_back({"spatial_nearest_5000_ns", r.ns("spatial_nearest_5000"), "ns", 1});
  };
  return s;
}

}  // namespace bench
