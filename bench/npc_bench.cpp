// One frame of a field of characters: N zombies on a walkable area, a
// quarter of them hunting the player (running in, turning, casting their
// sight and shooting through their guns once in range), the rest standing watch or
// patrolling their routes, spread at the same density whatever N is. Each
// iteration is one frame with its physics steps; the guns do no damage so
// the fight never ends.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "enemies/ai.h"
#include "enemies/character_damage.h"
#include "platform/kit/combatant_registry.h"
#include "platform/kit/npc_gun.h"
#include "platform/kit/player_status.h"
#include "platform/kit/waypoint_route.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace {

using namespace dw;

constexpr float kSpacing = 12;  // metres between idle characters
constexpr int kWarmUpFrames = 180;

struct NpcField {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();

  explicit NpcField(int n) {
    engine->makeCurrent();
    engine->setFrameTime(1.0 / 60.0);
    Random rng;
    rng.seed(static_cast<uint64_t>(n));
    engine->beginConstruction();
    const float side = std::ceil(std::sqrt(static_cast<float>(n))) * kSpacing + 80;
    SceneObject* ground = engine->constructObject("Ground", nullptr, true);
    add<NavArea>(*ground)->size = {side * 2 + 100, 1, side * 2 + 100};
    SceneObject* player = engine->constructObject("FPS Player", nullptr, true);
    player->setTag("Player");
    player->setLayer(11);
    player->setLocalPosition({0, 1, 0});
    add<PlayerStatus>(*player);
    add<CharacterController>(*player);
    add<CombatantRegistry>(*engine->constructObject("NPC Manager", nullptr, true));

    const int attackers = n / 4;
    // Hunters fill a ring round the player at one per 25 m2, so the crowd a
    // sight line crosses is as dense at every size.
    const float ringOut = std::sqrt(36.0f + static_cast<float>(attackers) * 25.0f / 3.1415927f);
    const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n - attackers))));
    for (int i = 0; i < n; ++i) {
      SceneObject* o = engine->constructObject("Zombie", nullptr, true);
      o->setLayer(10);
      add<CapsuleCollider>(*o);
      add<NavAgent>(*o);
      add<NpcGun>(*o)->damage = 0;
      add<CharacterDamage>(*o);
      AI* ai = add<AI>(*o);
      if (i < attackers) {
        float a = rng.range(0.0f, 6.2831853f), r = std::sqrt(rng.range(36.0f, ringOut * ringOut));
        o->setLocalPosition({std::cos(a) * r, 0, std::sin(a) * r});
        ai->huntPlayer = true;
        ai->NPC_zombie = true;
        continue;
      }
      // The others on a grid kept clear of the player's surroundings.
      int k = i - attackers;
      Vec3 p{(static_cast<float>(k % perRow) - static_cast<float>(perRow) / 2) * kSpacing, 0,
             (static_cast<float>(k / perRow) - static_cast<float>(perRow) / 2) * kSpacing};
      if (std::fabs(p.x) < ringOut + 20 && std::fabs(p.z) < ringOut + 20) p.x += (p.x < 0 ? -2 : 2) * (ringOut + 20);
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
    for (int f = 0; f < kWarmUpFrames; ++f) engine->frame();
  }
  template <class T>
  T* add(SceneObject& o) {
    return static_cast<T*>(engine->constructComponent(o, typeOf<T>(), true));
  }
};

std::unique_ptr<NpcField> g_fields[3];
constexpr int kSizes[3] = {100, 1000, 10000};

void npcFrame(benchmark::State& state) {
  NpcField& f = *g_fields[state.range(0)];
  f.engine->makeCurrent();
  for (auto _ : state) f.engine->frame();
}

}  // namespace

namespace bench {

Suite npcSuite() {
  Suite s;
  s.prepare = [] {
    for (int i = 0; i < 3; ++i) g_fields[i] = std::make_unique<NpcField>(kSizes[i]);
  };
  s.registerBenchmarks = [] {
    benchmark::RegisterBenchmark("npc_frame_100", npcFrame)->Arg(0)->Repetitions(5)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("npc_frame_1000", npcFrame)->Arg(1)->Repetitions(5)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("npc_frame_10000", npcFrame)
        ->Arg(2)
        ->Repetitions(5)
        ->Unit(benchmark::kMicrosecond);
  };
  s.figures = [](const Results& r, std::vector<Figure>& out) {
    for (int n : kSizes) {
      std::string size = std::to_string(n);
      out.emplace_back("npc_frame_us_" + size, r.ns("npc_frame_" + size) / 1e3, "us", 1);
    }
  };
  return s;
}

}  // namespace bench
