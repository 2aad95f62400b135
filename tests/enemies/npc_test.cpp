// Characters in a small world built in code: a walkable area, a player with
// a body on layer 11, an "NPC Manager" and zombies made here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/ai.h"
#include "enemies/character_damage.h"
#include "npc_world.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/kit/body_remover.h"
#include "platform/kit/combatant_registry.h"
#include "platform/kit/npc_gun.h"
#include "platform/kit/player_status.h"
#include "platform/kit/weapons.h"
#include "platform/navigation.h"
#include "platform/prefs.h"

namespace dw {
namespace {

struct NpcWorld : testing_npc::NpcWorldBase {
  PlayerStatus* status = nullptr;

  NpcWorld() {
    status = add<PlayerStatus>(*player);
    add<CharacterController>(*player);
    addRegistry();
  }
};

TEST(NpcSpawn, RandomSpawnChanceKeepsOrRemoves) {
  for (float chance : {1.0f, 0.0f}) {
    NpcWorld w;
    std::vector<AI*> npcs;
    for (int i = 0; i < 8; ++i) npcs.push_back(w.npc("Zombie", {float(i) * 40 + 50, 0, 0}));
    for (AI* a : npcs) a->randomSpawnChance = chance;
    w.finish();
    w.frames(2);
    EXPECT_EQ(w.registry->count(), chance == 1 ? 8 : 0) << "chance " << chance;
  }
}

TEST(NpcSpawn, OffTheMeshStaysInert) {
  NpcWorld w;
  AI* a = w.npc("Zombie", {1000, 0, 1000});
  w.finish();
  w.seconds(1.5);
  EXPECT_EQ(a->stepInterval, 0);  // SetSpeed never ran: no behaviour started
  EXPECT_FALSE(a->agent->hasPath());
}

TEST(NpcPatrol, RoutesBackAndForthOrOnce) {
  for (bool once : {false, true}) {
    NpcWorld w;
    SceneObject* route = w.object("Route");
    auto* wr = w.add<WaypointRoute>(*route);
    for (int i = 0; i < 3; ++i) {
      SceneObject* p = w.object("WP" + std::to_string(i + 1), route);
      p->setLocalPosition({100 + 6.0f * float(i), 0, 100});
      wr->wayPoints.push_back(p->ref());
    }
    AI* a = w.npc("Zombie", {90, 0, 100});
    a->waypointGroup = Ref<WaypointRoute>(wr);
    a->patrolOnce = once;
    w.finish();
    std::vector<std::string> seen;
    for (int s = 0; s < 40; ++s) {
      w.seconds(1);
      std::string n = a->curWayPoint ? a->curWayPoint->name() : "-";
      if (seen.empty() || seen.back() != n) seen.push_back(n);
    }
    if (once) {
      EXPECT_EQ(seen, (std::vector<std::string>{"WP1", "WP2", "WP3"}));
      EXPECT_NEAR(a->startPosition.x, 112, 1e-4);
    } else {
      ASSERT_GE(seen.size(), 6u);
      EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 6),
                (std::vector<std::string>{"WP1", "WP2", "WP3", "WP2", "WP1", "WP2"}));
    }
  }
}

TEST(NpcDamage, ReactsOnThirdHitOfThirtyAndDiesOnceAtZero) {
  NpcWorld w;
  AI* a = w.npc("Zombie", {50, 0, 50});
  SceneObject* body = w.object("Zombie_Dead");
  body->setLocalPosition({0, -50, 0});
  w.add<BodyRemover>(*body);
  a->object().component<CharacterDamage>()->deadReplacement = body->ref();
  a->object().component<CharacterDamage>()->removeBody = true;
  a->object().component<CharacterDamage>()->bodyStayTime = 1;
  SceneObject* attacker = w.object("Attacker");
  attacker->setLocalPosition({60, 0, 50});
  w.finish();
  w.frames(2);
  auto* cd = a->object().component<CharacterDamage>();
  ASSERT_EQ(w.registry->count(), 1);
  const bool expectDamaged[] = {false, false, true};
  for (bool want : expectDamaged) {
    cd->ApplyDamage(30, {-1, 0, 0}, attacker->position(), attacker->ref(), false);
    EXPECT_EQ(a->damaged, want);
  }
  EXPECT_EQ(a->target, attacker->ref());
  cd->ApplyDamage(500, {-1, 0, 0}, attacker->position(), attacker->ref(), false);
  cd->ApplyDamage(5, {-1, 0, 0}, attacker->position(), attacker->ref(), false);
  EXPECT_EQ(cd->hitPoints, 0);
  EXPECT_EQ(w.registry->count(), 0);
  ObjRef npc = a->object().ref();
  w.frames(3);
  EXPECT_FALSE(npc);
  ObjRef copy = w.engine->find("Zombie_Dead(Clone)");
  ASSERT_TRUE(copy);
  EXPECT_NEAR(copy->position().x, 50, 1e-4);  // takes the character's place
  w.seconds(1.1);
  EXPECT_FALSE(copy);  // removed after its stay time
}

TEST(NpcDamage, CopyTransformsRecurseMatchesChildrenByName) {
  NpcWorld w;
  SceneObject* src = w.object("Src");
  SceneObject* srcArm = w.object("Arm", src);
  SceneObject* dst = w.object("Dst");
  SceneObject* dstArm = w.object("Arm", dst);
  SceneObject* dstLeg = w.object("Leg", dst);
  src->setLocalPosition({5, 0, 0});
  srcArm->setLocalPosition({0, 2, 0});
  dstLeg->setLocalPosition({0, -1, 0});
  w.finish();
  CharacterDamage::CopyTransformsRecurse(src->ref(), dst->ref());
  EXPECT_NEAR(dstArm->position().y, 2, 1e-5);
  EXPECT_NEAR(dstArm->position().x, 5, 1e-5);
  EXPECT_NEAR(dstLeg->position().y, -1, 1e-5);  // no counterpart: moves with its parent only
  EXPECT_NEAR(dstLeg->position().x, 5, 1e-5);
}

TEST(NpcRegistry, FindsNearestHostileOfAnotherFaction) {
  NpcWorld w;
  w.player->setLocalPosition({-300, 1, -300});
  AI* seeker = w.npc("Wolf Helper", {0, 0, 0});
  AI* near = w.npc("Zombie near", {5, 0, 0});
  AI* far = w.npc("Zombie far", {20, 0, 0});
  AI* friendNear = w.npc("Friend", {1, 0, 0});
  w.finish();
  near->factionNum = 2;
  far->factionNum = 2;
  w.frames(2);
  EXPECT_EQ(w.registry->findClosestTarget(seeker->object().ref(), 30, 1), near->object().ref());
  EXPECT_EQ(seeker->TargetAIComponent, Ref<AI>(near));
  EXPECT_FALSE(w.registry->findClosestTarget(seeker->object().ref(), 4, 1));
  (void)friendNear;
  // A hostile finds the player when it is the nearest.
  w.player->setLocalPosition({22, 1, 0});
  w.frames(1);
  EXPECT_EQ(w.registry->findClosestTarget(far->object().ref(), 30, 2), w.player->ref());

  // One destroyed without unregistering leaves the list at the next search;
  // the list stays one entry per character afterwards.
  w.player->setLocalPosition({-300, 1, -300});
  ASSERT_EQ(w.registry->count(), 4);
  w.engine->destroy(near->object().ref());
  w.frames(1);
  EXPECT_EQ(w.registry->findClosestTarget(seeker->object().ref(), 30, 1), far->object().ref());
  EXPECT_EQ(w.registry->count(), 3);
  w.registry->add(*far);
  EXPECT_EQ(w.registry->count(), 3);
  w.registry->unregister(*far);
  EXPECT_EQ(w.registry->count(), 2);
}

TEST(NpcRange, WolfHelperUsesHundredAfterItsFirstRangeUpdate) {
  NpcWorld w;
  w.player->setLocalPosition({-300, 1, -300});
  AI* wolf = w.npc("Wolf Helper", {100, 0, 100});
  w.finish();
  EXPECT_EQ(wolf->attackRange, 100);
  EXPECT_EQ(wolf->attackRangeAmt, 30);  // copied before the rename rule
  w.seconds(7.5);  // past the first 6 s, which count as just attacked
  EXPECT_EQ(wolf->attackRangeAmt, 100);
  wolf->attackedTime = static_cast<float>(w.engine->time());
  w.seconds(1.1);
  EXPECT_EQ(wolf->attackRangeAmt, 300);
}

TEST(NpcHunter, NeverDropsItsTargetOutOfRange) {
  NpcWorld w;
  AI* a = w.npc("Zombie", {0, 0, 20});
  a->huntPlayer = true;
  a->attackRange = 10;
  w.finish();
  w.seconds(1.5);
  ASSERT_EQ(a->target, w.player->ref());
  w.player->setLocalPosition({0, 1, 150});  // far beyond its range of 10
  const float before = distance(a->object().position(), w.player->position());
  w.seconds(5);
  EXPECT_EQ(a->target, w.player->ref());
  EXPECT_LT(distance(a->object().position(), w.player->position()), before - 10);  // still running at it
}

// A zombie that already has the player as target but cannot see it (its range
// is 5, the player 20 m away) starts attacking only on hearing a shot fired
// within the last 2 s, never through a silent weapon, and not at all when it
// is friendly and the player has not attacked it.
TEST(NpcHearing, ShotsHeardForTwoSecondsNotWhenSilent) {
  struct Case {
    double shotAgo;
    bool silent;
    int32_t faction;
    bool heard;
  };
  for (Case c : {Case{0.5, false, 2, true}, Case{2.5, false, 2, false}, Case{0.5, true, 2, false},
                 Case{0.5, false, 1, false}}) {
    NpcWorld w;
    SceneObject* gun = w.object("M1911", w.player);
    auto* weapon = w.add<WeaponState>(*gun);
    AI* a = w.npc("Zombie", {0, 0, 20});
    a->factionNum = c.faction;
    a->attackRange = 5;
    a->listenRange = 30;
    w.finish();
    w.seconds(7.5);
    a->target = w.player->ref();
    weapon->silentShots = c.silent;
    weapon->shootStartTime = static_cast<float>(w.engine->time() - c.shotAgo);
    w.seconds(1.05);
    EXPECT_EQ(a->heardPlayer, c.heard) << c.shotAgo << " s ago, silent " << c.silent << ", faction " << c.faction;
  }
}

// A hunter in shooting range turns to face the player; a turn that other
// code undoes between two frames is made again, and one turned away while
// settled turns back.
TEST(NpcTurn, FacesThePlayerAndTurnsBackWhenTurnedAway) {
  NpcWorld w;
  w.player->setLocalPosition({0, 1, 0});
  AI* a = w.npc("Zombie", {0, 0, 1.5f});  // facing away from the player (+Z)
  a->huntPlayer = true;
  w.finish();
  a->object().component<NpcGun>()->damage = 0;
  SceneObject& o = a->object();
  auto facing = [&] { return dot(o.forward(), Vec3{0, 0, -1}); };
  int undone = 0;
  for (int i = 0; i < 240 && undone < 3; ++i) {  // undo three steps of the turn
    const Quat before = o.rotation();
    w.frames(1);
    if (a->turning && !sameBits(o.rotation(), before)) {
      o.setRotation(before);
      ++undone;
      w.frames(1);
      EXPECT_FALSE(sameBits(o.rotation(), before)) << "undone turn " << undone;
    }
  }
  ASSERT_EQ(undone, 3);
  w.seconds(2);
  EXPECT_GT(facing(), 0.999f);
  o.setRotation(Quat::yawRotation(90));
  w.seconds(2);
  EXPECT_GT(facing(), 0.999f);
}

TEST(NpcAttack, ZombieHunterKillsThePlayer) {
  NpcWorld w;
  w.player->setLocalPosition({0, 1, 0});
  AI* a = w.npc("Zombie", {0, 0, 20});
  a->huntPlayer = true;
  a->NPC_zombie = true;
  a->shootRange = 2;
  a->shootAngle = 30;
  w.finish();
  auto* gun = a->object().component<NpcGun>();
  gun->damage = 25;
  gun->inaccuracy = 0;
  w.seconds(30);
  EXPECT_EQ(a->factionNum, 2);
  EXPECT_GT(gun->shotsHit, 0);
  EXPECT_TRUE(w.status->dead);
}

}  // namespace
}  // namespace dw
