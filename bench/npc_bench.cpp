// One frame of a field of characters: N zombies on a walkable area, a
// quarter of them hunting the player (running in, turning, casting their
// sight and shooting through their guns once in range), the rest standing watch or
// patrolling their routes, spread at the same density whatever N is. Each
// iteration is one frame with its physics steps; the guns do no damage so
// the fight never ends. Frames are timed once the field has settled, and
// each repetition checks what the characters did.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "enemies/ai.h"
#include "enemies/character_damage.h"
#include "platform/animation.h"
#include "platform/kit/combatant_registry.h"
#include "platform/kit/npc_gun.h"
#include "platform/kit/player_status.h"
#include "platform/kit/waypoint_route.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace {

using namespace dw;

constexpr float kSpacing = 12;  // metres between idle characters
// The idle characters' nearest distance from the player: beyond their reach
// of him (attack range 30 m, tripled for a while after a stray shot hits
// them; routes 5 m either way), so that they stay on watch or patrol.
constexpr float kIdleClear = 100;
// Frames before timing: the hunters of the largest field take about 1,900
// frames to close in and settle; every field waits as long.
constexpr int kSettleFrames = 2400;

// What one repetition did, read outside the timed loop.
struct Tally {
  int64_t shots = 0;     // NpcGun shots fired since the level started
  int32_t inRange = 0;   // hunters within their shooting range of the player
  int32_t alive = 0;     // characters active with hit points left
  int32_t idle = 0;      // characters not hunting that have no target (on watch or patrol)
  double hunterDistance = 0;  // mean distance of the hunters from the player
};

struct NpcField {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  int n = 0, hunters = 0;
  SceneObject* player = nullptr;
  std::vector<AI*> ais;

  explicit NpcField(int count) : n(count) {
    engine->makeCurrent();
    engine->setFrameTime(1.0 / 60.0);
    Random rng;
    rng.seed(static_cast<uint64_t>(n));
    engine->beginConstruction();
    const int attackers = hunters = n / 4;
    // Hunters fill a ring round the player at one per 25 m2, so the crowd a
    // sight line crosses is as dense at every size.
    const float ringOut = std::sqrt(36.0f + static_cast<float>(attackers) * 25.0f / 3.1415927f);
    const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n - attackers))));
    const float keep = std::max(ringOut + 20, kIdleClear);
    // Wide enough for the idle grid and for those moved out of the keep (up
    // to three times as far out).
    const float side = std::max(std::ceil(std::sqrt(static_cast<float>(n))) * kSpacing + 80, 3 * keep + 20);
    SceneObject* ground = engine->constructObject("Ground", nullptr, true);
    add<NavArea>(*ground)->size = {side * 2 + 100, 1, side * 2 + 100};
    player = engine->constructObject("FPS Player", nullptr, true);
    player->setTag("Player");
    player->setLayer(11);
    player->setLocalPosition({0, 1, 0});
    add<PlayerStatus>(*player);
    add<CharacterController>(*player);
    add<CombatantRegistry>(*engine->constructObject("NPC Manager", nullptr, true));

    for (int i = 0; i < n; ++i) {
      SceneObject* o = engine->constructObject("Zombie", nullptr, true);
      o->setLayer(10);
      add<CapsuleCollider>(*o);
      add<Animation>(*o);  // as on the shipped zombies (no clips: nothing to advance)
      add<NavAgent>(*o);
      add<NpcGun>(*o)->damage = 0;
      add<CharacterDamage>(*o);
      AI* ai = add<AI>(*o);
      ais.push_back(ai);
      ai->NPC_zombie = true;
      ai->factionNum = 2;  // the shipped zombies' faction (hunters take it when they spawn)
      if (i < attackers) {
        float a = rng.range(0.0f, 6.2831853f), r = std::sqrt(rng.range(36.0f, ringOut * ringOut));
        o->setLocalPosition({std::cos(a) * r, 0, std::sin(a) * r});
        ai->huntPlayer = true;
        continue;
      }
      // The others on a grid kept clear of the player's surroundings.
      int k = i - attackers;
      Vec3 p{(static_cast<float>(k % perRow) - static_cast<float>(perRow) / 2) * kSpacing, 0,
             (static_cast<float>(k / perRow) - static_cast<float>(perRow) / 2) * kSpacing};
      if (std::fabs(p.x) < keep && std::fabs(p.z) < keep) p.x += (p.x < 0 ? -2 : 2) * keep;
      o->setLocalPosition(p);
      if (k % 2 == 0) continue;  // standing watch
      SceneObject* route = engine->constructObject("Route", nullptr, true);
      auto* wr = add<WaypointRoute>(*route);
      for (int w = 0; w < 3; ++w) {
        SceneObject* wp = engine->constructObject("WP" + std::to_string(w + 1), route, true);
        wp->setLocalPosition(p + Vec3{rng.range(-5.0f, 5.0f), 0, rng.range(-5.0f, 5.0f)});
        wr->wayPoints.push_back(wp->ref());
      }
      ai->waypointGroup = Ref<WaypointRoute>(wr);
    }
    engine->endConstruction();
  }
  void settle() {
    engine->makeCurrent();
    for (int f = 0; f < kSettleFrames; ++f) engine->frame();
  }
  Tally tally() const {
    Tally t;
    const Vec3 p = player->position();
    for (AI* ai : ais) {
      SceneObject& o = ai->object();
      if (auto* gun = o.component<NpcGun>()) t.shots += gun->shotsFired;
      auto* hp = o.component<CharacterDamage>();
      if (o.activeInHierarchy() && hp && hp->hitPoints > 0) t.alive++;
      if (!ai->huntPlayer) {
        t.idle += !ai->target;
        continue;
      }
      const float d = distance(o.position(), p);
      t.hunterDistance += d;
      if (d < ai->shootRange) t.inRange++;
    }
    if (hunters > 0) t.hunterDistance /= hunters;
    return t;
  }
  template <class T>
  T* add(SceneObject& o) {
    return static_cast<T*>(engine->constructComponent(o, typeOf<T>(), true));
  }
};

std::unique_ptr<NpcField> g_fields[3];
constexpr int kSizes[3] = {100, 1000, 10000};
constexpr int kFrames[3] = {600, 300, 120};  // per repetition

// The settled field of that size, built on first use so that a run
// filtered to other benchmarks does not pay for it.
NpcField& settledField(int i) {
  if (!g_fields[i]) {
    g_fields[i] = std::make_unique<NpcField>(kSizes[i]);
    g_fields[i]->settle();
  }
  return *g_fields[i];
}

// Frames of a settled field. Fails unless every character is alive, every
// other character is still on watch or patrol (no target), every
// hunter is within range of the player, the hunters fired about as often as
// hunters in range do (at least once per two seconds each) and they did not
// close in during the repetition (the field was settled).
void npcFrame(benchmark::State& state) {
  NpcField& f = settledField(static_cast<int>(state.range(0)));
  f.engine->makeCurrent();
  const Tally before = f.tally();
  for (auto _ : state) f.engine->frame();
  const Tally after = f.tally();
  const double seconds = static_cast<double>(state.iterations()) / 60.0;
  const int64_t shots = after.shots - before.shots;
  state.counters["shots"] = static_cast<double>(shots);
  state.counters["in_range"] = after.inRange;
  state.counters["alive"] = after.alive;
  state.counters["idle"] = after.idle;
  state.counters["closed_in_m"] = before.hunterDistance - after.hunterDistance;
  state.counters["hunter_distance_m"] = after.hunterDistance;
  std::string off;
  if (after.alive != f.n) off += " alive " + std::to_string(after.alive) + " of " + std::to_string(f.n) + ";";
  if (after.idle != f.n - f.hunters)
    off += " idle " + std::to_string(after.idle) + " of " + std::to_string(f.n - f.hunters) + ";";
  if (after.inRange != f.hunters)
    off += " hunters in range " + std::to_string(after.inRange) + " of " + std::to_string(f.hunters) + ";";
  if (static_cast<double>(shots) < 0.5 * seconds * f.hunters) off += " shots " + std::to_string(shots) + ";";
  if (std::fabs(before.hunterDistance - after.hunterDistance) > 0.05)
    off += " hunters moved " + std::to_string(before.hunterDistance - after.hunterDistance) + " m closer;";
  if (!off.empty()) state.SkipWithError(("check values off:" + off).c_str());
}

// Building the largest field: construction, activation and the first frame
// (the start calls). Teardown is not timed.
void npcSpawn(benchmark::State& state) {
  for (auto _ : state) {
    auto t0 = bench::Clock::now();
    auto f = std::make_unique<NpcField>(kSizes[2]);
    f->engine->frame();
    state.SetIterationTime(bench::secondsSince(t0));
    if (f->engine->findObjectOfType<CombatantRegistry>()->count() != kSizes[2]) {
      state.SkipWithError("not every character registered");
      break;
    }
  }
}

}  // namespace

namespace bench {

Suite npcSuite() {
  Suite s;
  s.registerBenchmarks = [] {
    for (int i = 0; i < 3; ++i)
      benchmark::RegisterBenchmark(("npc_frame_" + std::to_string(kSizes[i])).c_str(), npcFrame)
          ->Arg(i)
          ->Iterations(kFrames[i])
          ->Repetitions(5)
          ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("npc_spawn_10000", npcSpawn)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  };
  s.figures = [](const Results& r, std::vector<Figure>& out) {
    for (int n : kSizes) {
      std::string size = std::to_string(n);
      out.emplace_back("npc_frame_us_" + size, r.ns("npc_frame_" + size) / 1e3, "us", 1);
    }
    const double us100 = r.ns("npc_frame_100"), us1000 = r.ns("npc_frame_1000"), us10000 = r.ns("npc_frame_10000");
    out.emplace_back("npc_frame_ratio_1000_100", us1000 / us100, "x", 2);
    out.emplace_back("npc_frame_ratio_10000_1000", us10000 / us1000, "x", 2);
    out.emplace_back("npc_spawn_ms_10000", r.ns("npc_spawn_10000") / 1e6, "ms", 1);
  };
  return s;
}

}  // namespace bench
