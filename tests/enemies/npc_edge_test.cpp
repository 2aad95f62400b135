// Characters at the edges of their behaviour: what they look at when the
// player leans, how long they search for a target they no longer see, and
// how characters made by a spawner move along their route.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "enemies/ai.h"
#include "enemies/character_damage.h"
#include "npc_world.h"
#include "platform/kit/combatant_registry.h"
#include "platform/kit/combatant_spawner.h"
#include "platform/kit/npc_gun.h"
#include "platform/kit/player_motor.h"
#include "platform/kit/weapons.h"
#include "platform/navigation.h"

namespace dw {
namespace {

// A walkable area, a player standing at (0, 1, 0) with a 2 m body on layer 11
// (so its standard aim point is at y = 1.5), a motor without input (the lean
// is set by hand) and a lean pivot just above the head (1.25 m above the
// body's centre, clear of the body so neither blocks a sight at the other), and an
// "NPC Manager".
struct EdgeWorld : testing_npc::NpcWorldBase {
  PlayerMotor* motor = nullptr;
  SceneObject* lean = nullptr;

  EdgeWorld() {
    add<CharacterController>(*player);
    motor = add<PlayerMotor>(*player);
    motor->detachBody = false;
    lean = object("Lean Pivot", player);
    lean->setLayer(11);
    lean->setLocalPosition({0, 1.25f, 0});
    auto* leanCol = add<SphereCollider>(*lean);
    leanCol->radius = 0.2f;
    motor->leanObj = lean->ref();
    motor->leanCol = Ref<Collider>(leanCol);
    addRegistry();
  }
  // A solid box on layer 13, which the characters' sight is cast against.
  SceneObject* box(const std::string& name, Vec3 pos, Vec3 size) {
    SceneObject* o = object(name);
    o->setLayer(13);
    o->setLocalPosition(pos);
    add<BoxCollider>(*o)->size = size;
    return o;
  }
};

// ---- the lean swap ------------------------------------------------------------

// The character stands at (x, 0, 0); its eye is at y = 0.4, so its distance d
// to the player's aim point is sqrt(x² + 1.21): x = 1 gives d ≈ 1.49, x = 6
// gives d ≈ 6.1, x = 40 gives d ≈ 40 (beyond the range of 30).
TEST(NpcLean, WhatTheCharacterLooksAtWhenThePlayerLeans) {
  enum Start { AtPlayer, AtPivot, AtOther };
  struct Case {
    const char* name;
    float x;
    float leanAmt;
    Start start;
    int32_t faction;
    bool attackedByPlayer;
    Start expect;
    bool seen;
  };
  const Case cases[] = {
      {"leaning right, 6 m away", 6, 0.5f, AtPlayer, 2, false, AtPivot, true},
      {"leaning left, 6 m away", 6, -0.5f, AtPlayer, 2, false, AtPivot, true},
      {"fully leaning, 6 m away", 6, 1.0f, AtPlayer, 2, false, AtPivot, true},
      {"leaning within 2 m", 1, 0.5f, AtPlayer, 2, false, AtPlayer, true},
      {"pivot target, player comes within 2 m", 1, 0.5f, AtPivot, 2, false, AtPlayer, true},
      {"pivot target, lean falls under 0.1", 6, 0.05f, AtPivot, 2, false, AtPlayer, true},
      {"pivot target, lean falls to 0", 6, 0, AtPivot, 2, false, AtPlayer, true},
      {"lean of exactly 0.1 does not swap to the pivot", 6, 0.1f, AtPlayer, 2, false, AtPlayer, true},
      {"lean of exactly 0.1 keeps the pivot", 6, 0.1f, AtPivot, 2, false, AtPivot, true},
      {"lean under 0.1 does not swap", 6, 0.09f, AtPlayer, 2, false, AtPlayer, true},
      {"beyond the attack range", 40, 0.5f, AtPlayer, 2, false, AtPlayer, false},
      {"another target is kept", 6, 0.5f, AtOther, 2, false, AtOther, true},
      {"friendly character never swaps", 6, 0.5f, AtPlayer, 1, false, AtPlayer, false},
      {"friendly character attacked by the player", 6, 0.5f, AtPlayer, 1, true, AtPivot, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdgeWorld w;
    // Off to the side, so the player's body is not in the way to it.
    SceneObject* other = w.box("Barricade", {0, 1.5f, -3}, {0.4f, 0.4f, 0.4f});
    AI* a = w.npc("Zombie", {c.x, 0, 0});
    a->factionNum = c.faction;
    a->playerAttacked = c.attackedByPlayer;
    w.finish();
    w.frames(2);  // before the spawn routine, so nothing else moves the target
    w.motor->leanAmt = c.leanAmt;
    const ObjRef start = c.start == AtPlayer ? w.player->ref() : c.start == AtPivot ? w.lean->ref() : other->ref();
    a->target = start;
    a->targetEyeHeight = c.start == AtPivot ? 0.0f : 0.5f;
    a->pursueTarget = c.start == AtPivot;

    const bool seen = a->CanSeeTarget();

    EXPECT_EQ(seen, c.seen);
    switch (c.expect) {
      case AtPlayer:
        EXPECT_EQ(a->target, w.player->ref());
        EXPECT_FLOAT_EQ(a->targetEyeHeight, 0.5f);  // a quarter of the 2 m body
        break;
      case AtPivot:
        EXPECT_EQ(a->target, w.lean->ref());
        EXPECT_FLOAT_EQ(a->targetEyeHeight, 0.0f);
        // Looked at where the pivot itself is.
        EXPECT_NEAR(a->targetDistance, distance(a->eyePoint(), w.lean->position()), 1e-4);
        break;
      case AtOther:
        EXPECT_EQ(a->target, other->ref());
        break;
    }
    if (c.seen) {
      EXPECT_EQ(a->pursueTarget, c.expect == AtPivot);
    }
  }
}

// A box whose side lies 0.1 m beside the line of sight: the cast at the body
// (half the character's capsule radius, 0.25 m) catches it, the cast at the
// lean pivot (a hundredth of it) and the thin ray at any other target pass.
TEST(NpcLean, SightPassesCloseByOnlyForThePivotAndOtherTargets) {
  enum Target { Body, Pivot, Other };
  struct Case {
    const char* name;
    Target target;
    bool seen;
  };
  for (Case c : {Case{"the body", Body, false}, Case{"the lean pivot", Pivot, true},
                 Case{"another target", Other, true}}) {
    SCOPED_TRACE(c.name);
    EdgeWorld w;
    // Every line of sight here runs in the plane z = 0; the box spans z from
    // 0.1 to 1.1 around the middle of the way.
    w.box("Post", {3, 1.0f, 0.6f}, {1, 1, 1});
    // The other target takes the player's aim point when it is the one looked at.
    const Vec3 otherAt = c.target == Other ? Vec3{0, 1.5f, 0} : Vec3{0, 1.5f, -50};
    SceneObject* other = w.box("Barricade", otherAt, {0.2f, 0.2f, 0.2f});
    AI* a = w.npc("Zombie", {6, 0, 0});
    a->factionNum = 2;
    w.finish();
    w.frames(2);
    // Looking at the other target, the player stands aside: his body would
    // block the way to it like any other collider.
    if (c.target == Other) w.player->setPosition({0, 1, 50});
    w.motor->leanAmt = c.target == Pivot ? 0.8f : 0.0f;
    a->target = c.target == Other ? other->ref() : w.player->ref();
    a->targetEyeHeight = c.target == Other ? 0.0f : 0.5f;
    EXPECT_EQ(a->CanSeeTarget(), c.seen);
    EXPECT_EQ(a->sightBlocked, !c.seen);
    if (c.target == Pivot) {
      EXPECT_EQ(a->target, w.lean->ref());
    }
  }
}

// The player's body and lean collider are colliders like any other on the
// way to something else: whatever stands right behind the player is hidden
// from hostile and friendly characters alike. Standing, crouched or leaning,
// the player himself stays in view of a hostile one.
TEST(NpcLean, PlayerBodyHidesWhatIsBehindHimButNotHimself) {
  enum Look { Behind, Standing, Crouched, Leaning };
  struct Case {
    const char* name;
    Look look;
    int32_t faction;
    bool seen;
  };
  const Case cases[] = {
      {"hostile, box behind the player", Behind, 2, false},
      {"friendly, box behind the player", Behind, 1, false},
      {"hostile, player standing", Standing, 2, true},
      {"hostile, player crouched", Crouched, 2, true},
      {"hostile, player leaning", Leaning, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdgeWorld w;
    SceneObject* behind = w.box("Barricade", {-3, 1.5f, 0}, {0.4f, 0.4f, 0.4f});
    AI* a = w.npc("Zombie", {6, 0, 0});
    a->factionNum = c.faction;
    w.finish();
    w.frames(2);
    if (c.look == Crouched) {
      CharacterController* body = w.player->component<CharacterController>();
      body->height = 1.2f;
      w.player->setPosition({0, 0.6f, 0});
    }
    w.motor->leanAmt = c.look == Leaning ? 1.0f : 0.0f;
    a->target = c.look == Behind ? behind->ref() : w.player->ref();
    a->targetEyeHeight = c.look == Behind ? 0.0f : 0.25f * w.player->component<CharacterController>()->height;
    EXPECT_EQ(a->CanSeeTarget(), c.seen);
    EXPECT_EQ(a->target, c.look == Behind ? behind->ref() : c.look == Leaning ? w.lean->ref() : w.player->ref());
  }
}

// While the character attacks the pivot, it aims at where the pivot is.
TEST(NpcLean, AttackAimsAtTheLeanPivot) {
  EdgeWorld w;
  AI* a = w.npc("Zombie", {0, 0, 8});
  a->factionNum = 2;
  a->shootRange = 2;  // never close enough to attack
  a->runSpeed = 0.2f;
  w.finish();
  w.motor->leanAmt = 1;
  w.seconds(3.5);  // spawn, registry search, then sight and the attack routine
  ASSERT_EQ(a->target, w.lean->ref());
  EXPECT_TRUE(a->pursueTarget);
  const Vec3 pivot = w.lean->position();
  EXPECT_NEAR(distance(a->lastVisibleTargetPosition, pivot), 0, 1e-4);
  // The lean ends: the player is the target again, aimed at its standard height.
  w.motor->leanAmt = 0;
  w.seconds(0.2);
  EXPECT_EQ(a->target, w.player->ref());
  EXPECT_FALSE(a->pursueTarget);
  EXPECT_NEAR(a->lastVisibleTargetPosition.y, 1.5f, 1e-4);
}

// ---- the search for a lost target ---------------------------------------------

// A hostile character 20 m from the player with a wall between them or not.
// Once it no longer sees (or hears) the player it keeps running at it for 6 s,
// then stops, forgets the target and walks back to its post; a hunter never
// gives up.
TEST(NpcSearch, SearchesSixSecondsThenGivesUp) {
  enum How { LosesSight, HearsOnly, Hunter };
  struct Case {
    const char* name;
    How how;
  };
  for (Case c : {Case{"loses sight behind a wall", LosesSight}, Case{"hears a shot, never sees", HearsOnly},
                 Case{"hunter", Hunter}}) {
    SCOPED_TRACE(c.name);
    EdgeWorld w;
    SceneObject* gun = w.object("M1911", w.player);
    auto* weapon = w.add<WeaponState>(*gun);
    weapon->shootStartTime = -100;
    const Vec3 farAway{0, 1, -300};
    const Vec3 between{0, 1, 10};
    SceneObject* wall = w.box("Wall", c.how == HearsOnly ? between : farAway, {10, 6, 0.5f});
    AI* a = w.npc("Zombie", {0, 0, 20});
    a->factionNum = 2;
    a->huntPlayer = c.how == Hunter;
    a->shootRange = 2;
    a->runSpeed = 0.5f;  // slow, so it stays well short of the wall
    a->walkSpeed = 0.3f;
    a->runStepTime = 0.35f;
    w.finish();
    const Vec3 post = a->object().position();

    double lost = -1;
    if (c.how == HearsOnly) {
      w.seconds(2.5);  // the registry search has given it the player as target
      ASSERT_EQ(a->target, w.player->ref());
      ASSERT_FALSE(a->heardPlayer);
      weapon->shootStartTime = static_cast<float>(w.now());
      for (int i = 0; i < 120 && !a->heardPlayer; ++i) w.frames(1);
      ASSERT_TRUE(a->heardPlayer);
      lost = w.now();
    } else {
      w.seconds(3.5);  // spawn, then sight and the attack routine
      ASSERT_EQ(a->target, w.player->ref());
      ASSERT_EQ(a->CanSeeTarget(), true);
      wall->setLocalPosition(between);
      lost = w.now();
      w.frames(1);
      ASSERT_FALSE(a->CanSeeTarget());
    }
    const Vec3 atLoss = a->object().position();

    w.seconds(lost + 5.7 - w.now());
    EXPECT_EQ(a->target, w.player->ref()) << "still searching";
    EXPECT_FLOAT_EQ(a->speedAmt, a->runSpeed);
    EXPECT_FLOAT_EQ(a->agent->speed, a->runSpeed);
    EXPECT_FLOAT_EQ(a->stepInterval, a->runStepTime);
    EXPECT_LT(a->object().position().z, atLoss.z - 2) << "runs towards the target";
    // Its destination is the ground under the player (1 m below its centre).
    EXPECT_NEAR(distance(a->agent->destination(), w.player->position()), 0, 1.01);

    w.seconds(lost + 6.4 - w.now());
    if (c.how == Hunter) {
      EXPECT_EQ(a->target, w.player->ref());
      EXPECT_FLOAT_EQ(a->speedAmt, a->runSpeed);
      w.seconds(10);
      EXPECT_EQ(a->target, w.player->ref());
      continue;
    }
    EXPECT_FALSE(a->target) << "gave up";
    EXPECT_FALSE(a->targetCol);
    EXPECT_FALSE(a->heardPlayer);
    // Back to watching: it walks to its post.
    EXPECT_FLOAT_EQ(a->speedAmt, a->walkSpeed);
    EXPECT_NEAR(distance(a->agent->destination(), post), 0, 0.01);
    const Vec3 given = a->object().position();
    w.seconds(0.5);
    EXPECT_GT(a->object().position().z, given.z) << "moves away from the player";
  }
}

// ---- characters made by the spawner ------------------------------------------------

// A route of four waypoints 8 m apart; the character starts 12 m before the
// first one it is sent to. A character from the spawner runs there and walks
// from then on; one placed in the scene keeps the speed its route asks for.
TEST(NpcSpawner, SpawnedCharactersRunToTheirFirstWaypointThenWalk) {
  enum Source { SpawnerHidden, SpawnerLive, Scene };
  struct Case {
    const char* name;
    Source source;
    int32_t firstWaypoint;
    bool walkOnPatrol;  // for the character in the scene
    bool runsFirst;
    bool walksAfter;
  };
  const Case cases[] = {
      {"spawner, switched-off template", SpawnerHidden, 1, true, true, true},
      {"spawner, live template", SpawnerLive, 1, true, true, true},
      {"spawner, from the second waypoint", SpawnerHidden, 2, true, true, true},
      {"scene character that walks its route", Scene, 1, true, false, true},
      {"scene character that runs its route", Scene, 1, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdgeWorld w;
    w.player->setLocalPosition({-150, 1, -150});  // far out of everyone's way
    SceneObject* route = w.object("Route");
    auto* wr = w.add<WaypointRoute>(*route);
    for (int i = 0; i < 4; ++i) {
      SceneObject* p = w.object("WP" + std::to_string(i + 1), route);
      p->setLocalPosition({100 + 8.0f * float(i), 0, 100});
      wr->wayPoints.push_back(p->ref());
    }
    const float startX = 100 + 8.0f * float(c.firstWaypoint - 1) - 12;
    AI* a = nullptr;
    CombatantSpawner* spawner = nullptr;
    if (c.source == Scene) {
      a = w.npc("Zombie", {startX, 0, 100});
      a->waypointGroup = Ref<WaypointRoute>(wr);
      a->firstWaypoint = c.firstWaypoint;
      a->walkOnPatrol = c.walkOnPatrol;
      a->runSpeed = 4;
      a->walkSpeed = 1.5f;
    } else {
      // The live template waits off the walkable area, so it stays inert.
      AI* tpl = w.npc("Zombie", {1000, 0, 1000}, nullptr, c.source == SpawnerLive);
      tpl->runSpeed = 4;
      tpl->walkSpeed = 1.5f;
      SceneObject* at = w.object("Spawn Point");
      at->setLocalPosition({startX, 0, 100});
      spawner = w.add<CombatantSpawner>(*w.object("Spawner"));
      spawner->npcTemplate = tpl->object().ref();
      spawner->spawnPoints.push_back(at->ref());
      spawner->waypointGroup = Ref<WaypointRoute>(wr);
      spawner->firstWaypoint = c.firstWaypoint;
    }
    w.finish();
    if (spawner) {
      ObjRef made = spawner->spawnNPC();
      ASSERT_TRUE(made);
      a = made->component<AI>();
      ASSERT_TRUE(a);
      EXPECT_TRUE(a->spawned);
      EXPECT_EQ(spawner->aliveCount(), 1);
    }
    ASSERT_TRUE(a);
    const std::string first = "WP" + std::to_string(c.firstWaypoint);

    // Sample the speed it is sent at and the way it moves, every 0.25 s.
    float speedBefore = -1, speedAfter = -1;
    float movedBefore = 0;
    bool reachedFirst = false;
    Vec3 last = a->object().position();
    for (int s = 0; s < 4 * 16; ++s) {
      w.seconds(0.25);
      const std::string cur = a->curWayPoint ? a->curWayPoint->name() : "-";
      const Vec3 here = a->object().position();
      if (w.now() > 1.3 && cur == first) {
        if (speedBefore < 0) speedBefore = a->agent->speed;
        EXPECT_FLOAT_EQ(a->agent->speed, speedBefore) << "at " << w.now();
        movedBefore = std::max(movedBefore, distance(here, last) / 0.25f);
      } else if (cur != "-" && cur != first) {
        reachedFirst = true;
        speedAfter = a->agent->speed;
      }
      last = here;
    }
    ASSERT_TRUE(reachedFirst) << "never got past " << first;
    EXPECT_FLOAT_EQ(speedBefore, c.runsFirst ? 4.0f : 1.5f);
    EXPECT_NEAR(movedBefore, c.runsFirst ? 4.0f : 1.5f, 0.3f);
    EXPECT_FLOAT_EQ(speedAfter, c.walksAfter ? 1.5f : 4.0f);
    if (c.source != Scene) {
      EXPECT_TRUE(a->walkOnPatrol);
    }
  }
}

}  // namespace
}  // namespace dw
