// The agents workload (a peer comparison, /work/shared/peer-workload.md) as a
// scene on our runtime: a player object, then N agents, each with a component
// updated every frame, positions in the objects' transforms.
//
//   mirror     the peer's loop as written: countdown in the per-frame call and
//              a brute-force search over all agents in index order.
//   idiomatic  how our game code writes it: the search is a routine waiting
//              1 s between searches, the nearest hostile comes from a SpatialGrid.
//
// Both must reproduce the peer's check values; agentsCheck() verifies that
// before any benchmark runs.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "bench.h"
#include "platform/runtime.h"
#include "platform/spatial.h"

namespace {

using namespace dw;

constexpr int kFrames = 600;
constexpr double kFrameTime = 1.0 / 60.0;
constexpr double kSpeed = 1.5;
constexpr float kNearPlayer = 4.0f;
constexpr int kSearchEvery = 60;  // frames
constexpr float kGridCell = 4.0f;

// Scalars in double and vectors in float32, the way a scripting layer over a
// float32 engine computes it: this lands on the peer's float sums, where
// float-only arithmetic drifts past their tolerance at N = 5000.
Vec3 patrolStep(Vec3 pos, Vec3& home, Vec3& target, float dt) {
  Vec3 d = target - pos;
  float dist = d.length();
  double step = kSpeed * dt;
  if (dist <= step) {
    Vec3 oldHome = home;
    pos = target;
    target = oldHome;
    home = pos;
    return pos;
  }
  return pos + d * static_cast<float>(step / dist);
}

class BenchPlayer : public Component {
 public:
  static void reflect(TypeBuilder<BenchPlayer>&) {}
  void update() override {
    SceneObject& o = object();
    Vec3 p = o.position();
    p.x = static_cast<float>(p.x + kSpeed * engine().deltaTime());
    o.setPosition(p);
  }
};
DW_REGISTER(BenchPlayer);

// ---- mirror -----------------------------------------------------------------

// The agents in index order, for the brute-force search. Members register on
// awake and leave on destroy, so the pointers never dangle.
class BenchMirrorWorld : public Component {
 public:
  struct Member {
    SceneObject* object = nullptr;
    int32_t faction = -1;
  };
  std::vector<Member> agents;
  int32_t searches = 0;
  static void reflect(TypeBuilder<BenchMirrorWorld>& b) { DW_FIELD(b, BenchMirrorWorld, searches); }
};
DW_REGISTER(BenchMirrorWorld);

class BenchMirrorAgent : public Component {
 public:
  int32_t index = 0;
  int32_t faction = 0;
  Vec3 home;
  Vec3 target;
  int32_t countdown = 0;
  int32_t nearestHostile = -1;
  bool nearPlayer = false;
  ObjRef player;
  Ref<BenchMirrorWorld> world;

  static void reflect(TypeBuilder<BenchMirrorAgent>& b) {
    DW_FIELD(b, BenchMirrorAgent, index);
    DW_FIELD(b, BenchMirrorAgent, faction);
    DW_FIELD(b, BenchMirrorAgent, home);
    DW_FIELD(b, BenchMirrorAgent, target);
    DW_FIELD(b, BenchMirrorAgent, countdown);
    DW_FIELD(b, BenchMirrorAgent, nearestHostile);
    DW_FIELD(b, BenchMirrorAgent, nearPlayer);
    DW_FIELD(b, BenchMirrorAgent, player);
    DW_FIELD(b, BenchMirrorAgent, world);
  }

  void awake() override {
    auto& all = world->agents;
    if (all.size() <= static_cast<size_t>(index)) all.resize(static_cast<size_t>(index) + 1);
    all[static_cast<size_t>(index)] = {&object(), faction};
  }
  void onDestroy() override {
    if (BenchMirrorWorld* w = world.get()) w->agents[static_cast<size_t>(index)] = {};
  }

  void update() override {
    SceneObject& o = object();
    Vec3 pos = patrolStep(o.position(), home, target, engine().deltaTime());
    o.setPosition(pos);
    nearPlayer = distance(pos, player->position()) < kNearPlayer;
    if (countdown == 0) {
      search(pos);
      countdown = kSearchEvery;
    }
    countdown -= 1;
  }

  void search(Vec3 pos) {
    BenchMirrorWorld& w = *world;
    int best = -1;
    float bestD2 = 0;
    for (size_t j = 0; j < w.agents.size(); ++j) {
      const BenchMirrorWorld::Member& a = w.agents[j];
      if (!a.object || a.faction == faction) continue;
      float d2 = (a.object->position() - pos).sqrLength();
      if (best < 0 || d2 < bestD2) {
        best = static_cast<int>(j);
        bestD2 = d2;
      }
    }
    nearestHostile = best;
    w.searches++;
  }
};
DW_REGISTER(BenchMirrorAgent);

// ---- idiomatic --------------------------------------------------------------

// The agents' spatial index and what their searches need about each other.
class BenchGridWorld : public Component {
 public:
  float cellSize = kGridCell;
  int32_t searches = 0;
  SpatialGrid grid;
  std::vector<uint8_t> faction;
  std::vector<Vec3> before;  // position at the start of this frame's move
  static void reflect(TypeBuilder<BenchGridWorld>& b) {
    DW_FIELD(b, BenchGridWorld, cellSize);
    DW_FIELD(b, BenchGridWorld, searches);
  }
  void awake() override { grid = SpatialGrid(cellSize); }
  void add(int id, int fac, Vec3 pos) {
    auto u = static_cast<size_t>(id);
    if (faction.size() <= u) {
      faction.resize(u + 1);
      before.resize(u + 1);
    }
    faction[u] = static_cast<uint8_t>(fac);
    before[u] = pos;
    grid.insert(id, pos);
  }
};
DW_REGISTER(BenchGridWorld);

class BenchGridAgent : public Component {
 public:
  int32_t index = 0;
  int32_t faction = 0;
  Vec3 home;
  Vec3 target;
  int32_t searchPhase = 0;  // frames before the first search
  int32_t nearestHostile = -1;
  bool nearPlayer = false;
  ObjRef player;
  Ref<BenchGridWorld> world;

  static void reflect(TypeBuilder<BenchGridAgent>& b) {
    DW_FIELD(b, BenchGridAgent, index);
    DW_FIELD(b, BenchGridAgent, faction);
    DW_FIELD(b, BenchGridAgent, home);
    DW_FIELD(b, BenchGridAgent, target);
    DW_FIELD(b, BenchGridAgent, searchPhase);
    DW_FIELD(b, BenchGridAgent, nearestHostile);
    DW_FIELD(b, BenchGridAgent, nearPlayer);
    DW_FIELD(b, BenchGridAgent, player);
    DW_FIELD(b, BenchGridAgent, world);
  }

  void awake() override {
    world->add(index, faction, object().position());
    // Started at load, before the first frame: a seconds wait resumes after
    // the frame's updates, so the search of frame k sees that frame's moves.
    startRoutine(searching());
  }
  void onDestroy() override {
    if (BenchGridWorld* w = world.get()) w->grid.remove(index);
  }

  void update() override {
    SceneObject& o = object();
    BenchGridWorld& w = *world;
    Vec3 pos = o.position();
    w.before[static_cast<size_t>(index)] = pos;
    pos = patrolStep(pos, home, target, engine().deltaTime());
    o.setPosition(pos);
    w.grid.move(index, pos);
    nearPlayer = distance(pos, player->position()) < kNearPlayer;
  }

  Routine searching() {
    // First search in frame searchPhase + 1; waiting half a frame less keeps
    // the accumulated game time from pushing it to the frame after.
    co_await waitSeconds((searchPhase + 0.5) * kFrameTime);
    for (;;) {
      findNearestHostile();
      co_await waitSeconds(1);
    }
  }

  // The mirror searches from inside the update loop, so it sees the agents
  // before this one in update order where they moved to this frame and those
  // after it where they started. This runs after all updates, so it answers
  // for that same view: the grid (current positions) gives a candidate; since
  // no agent moved more than one step, the answer lies within two steps past
  // it, and those agents are compared at their view positions.
  void findNearestHostile() {
    BenchGridWorld& w = *world;
    const Vec3 p = object().position();
    const uint8_t mine = static_cast<uint8_t>(faction);
    auto hostile = [&](int id) { return w.faction[static_cast<size_t>(id)] != mine; };
    w.searches++;
    int c = w.grid.nearest(p, INFINITY, hostile);
    if (c < 0) {
      nearestHostile = -1;
      return;
    }
    const float maxStep = static_cast<float>(kSpeed * engine().deltaTime());
    const float reach = distance(w.grid.position(c), p) + 2 * maxStep + 1e-3f;
    int best = -1;
    float bestD2 = 0;
    w.grid.query(p, reach, [&](int id, Vec3 now) {
      if (!hostile(id)) return;
      Vec3 q = id < index ? now : w.before[static_cast<size_t>(id)];
      float d2 = (q - p).sqrLength();
      if (best < 0 || d2 < bestD2 || (d2 == bestD2 && id < best)) {
        best = id;
        bestD2 = d2;
      }
    });
    nearestHostile = best;
  }
};
DW_REGISTER(BenchGridAgent);

// ---- running it -------------------------------------------------------------

enum class Variant { Mirror, Idiomatic };
const char* variantName(Variant v) { return v == Variant::Mirror ? "mirror" : "idiomatic"; }

struct CheckValues {
  double sum = 0;  // over agents of pos.x + pos.z
  int64_t near = 0;
  int64_t nearestSum = 0;
  int64_t searches = 0;
  double playerX = 0;
};

struct Expected {
  int n;
  CheckValues v;
  double peerBruteForceMs;
};
const Expected kExpected[] = {
    {100, {-146.7391, 1, 5118, 1000, -15.0002}, 0.094},
    {1000, {-1915.4318, 8, 496882, 10000, -15.0002}, 3.91},
    {5000, {-4421.4147, 41, 12431828, 50000, -15.0002}, 86.4},
};
// The peer's figures have four decimals.
constexpr double kFloatTolerance = 5e-4;

// The peer's set-up generator.
struct Lcg {
  uint32_t state = 12345;
  double next() {
    state = state * 1664525u + 1013904223u;
    return state / 4294967296.0;
  }
  float coord() { return static_cast<float>(-50 + 100 * next()); }
};

template <class Agent>
void setUp(Agent& a, int i, Vec3 home, Vec3 target, SceneObject* player) {
  a.index = i;
  a.faction = i % 2;
  a.home = home;
  a.target = target;
  a.player = player;
}

// Builds the scene, runs 600 frames and reads the check values; `seconds`
// receives the time of the frames alone.
CheckValues runAgents(int n, Variant variant, double& seconds) {
  Engine e;
  e.makeCurrent();
  e.setFrameTime(kFrameTime);
  e.beginConstruction();
  SceneObject* player = e.constructObject("Player", nullptr, true);
  player->setPosition({-30, 0, 0});
  e.constructComponent(*player, typeOf<BenchPlayer>(), true);
  SceneObject* holder = e.constructObject("Agents", nullptr, true);
  Component* world =
      e.constructComponent(*holder, variant == Variant::Mirror ? typeOf<BenchMirrorWorld>() : typeOf<BenchGridWorld>(), true);
  std::vector<SceneObject*> objs;
  Lcg rng;
  for (int i = 0; i < n; ++i) {
    float x0 = rng.coord(), z0 = rng.coord(), tx = rng.coord(), tz = rng.coord();
    SceneObject* o = e.constructObject("Agent", nullptr, true);
    o->setPosition({x0, 0, z0});
    objs.push_back(o);
    if (variant == Variant::Mirror) {
      auto* a = static_cast<BenchMirrorAgent*>(e.constructComponent(*o, typeOf<BenchMirrorAgent>(), true));
      setUp(*a, i, {x0, 0, z0}, {tx, 0, tz}, player);
      a->countdown = i % kSearchEvery;
      a->world = static_cast<BenchMirrorWorld*>(world);
    } else {
      auto* a = static_cast<BenchGridAgent*>(e.constructComponent(*o, typeOf<BenchGridAgent>(), true));
      setUp(*a, i, {x0, 0, z0}, {tx, 0, tz}, player);
      a->searchPhase = i % kSearchEvery;
      a->world = static_cast<BenchGridWorld*>(world);
    }
  }
  e.endConstruction();

  auto t0 = bench::Clock::now();
  for (int f = 0; f < kFrames; ++f) e.frame();
  seconds = bench::secondsSince(t0);

  CheckValues v;
  for (SceneObject* o : objs) {
    Vec3 p = o->position();
    v.sum += static_cast<double>(p.x) + static_cast<double>(p.z);
    if (variant == Variant::Mirror) {
      auto* a = o->component<BenchMirrorAgent>();
      v.near += a->nearPlayer;
      v.nearestSum += a->nearestHostile;
    } else {
      auto* a = o->component<BenchGridAgent>();
      v.near += a->nearPlayer;
      v.nearestSum += a->nearestHostile;
    }
  }
  v.searches = variant == Variant::Mirror ? static_cast<BenchMirrorWorld*>(world)->searches
                                          : static_cast<BenchGridWorld*>(world)->searches;
  v.playerX = player->position().x;
  return v;
}

std::string describe(const CheckValues& v) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "sum=%.4f near=%lld nearest_sum=%lld searches=%lld player_x=%.4f", v.sum,
                static_cast<long long>(v.near), static_cast<long long>(v.nearestSum),
                static_cast<long long>(v.searches), v.playerX);
  return buf;
}

// Empty when the values match; otherwise what differs, expected against actual.
std::string mismatch(const CheckValues& want, const CheckValues& got) {
  std::ostringstream out;
  auto flt = [&](const char* name, double w, double g) {
    if (!(std::fabs(w - g) <= kFloatTolerance)) out << " " << name << ": expected " << w << ", got " << g << ";";
  };
  auto num = [&](const char* name, int64_t w, int64_t g) {
    if (w != g) out << " " << name << ": expected " << w << ", got " << g << ";";
  };
  out.precision(10);
  flt("sum", want.sum, got.sum);
  num("near", want.near, got.near);
  num("nearest_sum", want.nearestSum, got.nearestSum);
  num("searches", want.searches, got.searches);
  flt("player_x", want.playerX, got.playerX);
  return out.str();
}

void BM_Agents(benchmark::State& state, const Expected& ex, Variant variant) {
  for (auto _ : state) {
    double seconds = 0;
    CheckValues v = runAgents(ex.n, variant, seconds);
    state.SetIterationTime(seconds);
    if (std::string m = mismatch(ex.v, v); !m.empty()) state.SkipWithError(("check values differ:" + m).c_str());
  }
}

std::string benchName(Variant v, int n) { return std::string("agents_") + variantName(v) + "_" + std::to_string(n); }

}  // namespace

namespace bench {

bool agentsCheck(std::vector<Figure>& out) {
  bool ok = true;
  for (const Expected& ex : kExpected)
    for (Variant variant : {Variant::Mirror, Variant::Idiomatic}) {
      double seconds = 0;
      CheckValues v = runAgents(ex.n, variant, seconds);
      std::string name = variant == Variant::Mirror ? "agents_check_N_" + std::to_string(ex.n)
                                                    : "agents_check_idiomatic_N_" + std::to_string(ex.n);
      out.push_back({name, describe(v)});
      if (std::string m = mismatch(ex.v, v); !m.empty()) {
        std::cerr << "agents check FAILED (" << variantName(variant) << ", N=" << ex.n << "):" << m
                  << "\n  expected " << describe(ex.v) << "\n  actual   " << describe(v) << "\n";
        ok = false;
      }
    }
  return ok;
}

Suite agentsSuite() {
  Suite s;
  s.registerBenchmarks = [] {
    // Iterations sized so each takes about a second at most; one iteration is 600 frames.
    const int iterations[][2] = {{20, 20}, {5, 10}, {1, 4}};  // mirror, idiomatic per size
    for (size_t k = 0; k < std::size(kExpected); ++k)
      for (Variant v : {Variant::Mirror, Variant::Idiomatic}) {
        const Expected& ex = kExpected[k];
        benchmark::RegisterBenchmark(benchName(v, ex.n).c_str(), BM_Agents, ex, v)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations[k][v == Variant::Mirror ? 0 : 1])
            ->Repetitions(3);
      }
  };
  s.figures = [](const Results& r, std::vector<Figure>& out) {
    for (const Expected& ex : kExpected) {
      std::string n = std::to_string(ex.n);
      out.push_back({"agents_mirror_ms_" + n, r.ns(benchName(Variant::Mirror, ex.n)) / kFrames / 1e6, "ms", 4});
      out.push_back({"agents_idiomatic_ms_" + n, r.ns(benchName(Variant::Idiomatic, ex.n)) / kFrames / 1e6, "ms", 4});
      out.push_back({"peer_bruteforce_ms_" + n, ex.peerBruteForceMs, "ms", 3});
    }
    double mirror1000 = r.ns(benchName(Variant::Mirror, 1000)) / kFrames / 1e6;
    out.push_back({"agents_mirror_speedup_1000", 3.91 / mirror1000, "x", 1});
  };
  return s;
}

}  // namespace bench
