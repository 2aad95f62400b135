// Zombies that hunt the wolf, and the wolf's health and eating.
#include "wolf/wolf_zombie_killer.h"
#include "wolf_world.h"

namespace dw::testing_wolf {
namespace {

// Puts one or more hunting zombies into a wolf world. Zombie i stands at x = 30 * i, z = 1, so
// only the first is near the wolf at the origin: its reach of 1.2 plus the wolf's body radius of
// 0.4 spans the distance of 1 from the start. The zombies are added before finish(), while
// construction is still open.
struct Fight {
  WolfWorld w;
  std::vector<Wolf_ZombieKiller*> zombies;

  explicit Fight(int level, int count = 1) : w(level) {
    for (int i = 0; i < count; ++i) {
      SceneObject* z = w.object("Zombie_" + std::to_string(i + 1));
      z->setLocalPosition({static_cast<float>(i) * 30, 0, 1});
      w.clipPlayer(*z);
      w.add<NavAgent>(*z)->speed = 3;
      auto* reach = w.add<SphereCollider>(*z);
      reach->isTrigger = true;
      reach->radius = 1.2f;
      reach->center = {0, 0.5f, 0};
      auto* k = w.add<Wolf_ZombieKiller>(*z);
      k->Kill_Object = w.wolf;
      k->wolf = w.wolf;
      k->gsh = w.gsh;
      zombies.push_back(k);
    }
    w.finish();
  }
  float health() const { return w.bar->value(); }
  // One bite of the zombie in reach: the player keeps attacking (each attack
  // lasts 1 s) until a contact during an attack is counted, 2 s later.
  void bite(size_t z = 0) {
    const int32_t before = zombies[z]->wolfAttackCounter;
    // Pressing again every 63 frames, just after the 1 s attack ends, keeps the wolf attacking
    // almost without a gap. Ten tries bound the wait if no bite is ever counted.
    for (int i = 0; i < 10 && zombies[z]->wolfAttackCounter == before; ++i) {
      w.controls->attackButton_State();
      w.seconds(1.05);
    }
    // A fatal assertion returns from bite() only; the calling test runs on with the failure
    // recorded.
    ASSERT_EQ(zombies[z]->wolfAttackCounter, before + 1);
  }
};

TEST(WolfFight, AWolfInReachLosesFiveABlowEveryHalfSecondPlusTheShootClip) {
  Fight f(17);
  EXPECT_TRUE(f.w.bar->object().activeSelf());
  EXPECT_FLOAT_EQ(f.health(), 100);
  f.w.seconds(0.1);
  EXPECT_TRUE(f.zombies[0]->zombie_attacking);
  // The checks bracket a blow due about 1.5 s after contact: 6 + 81 frames is 1.45 s, still 100,
  // and 1.55 s shows 95. The next falls between 2.95 s and 3.05 s.
  f.w.seconds(1.35);  // first contact plus 0.5 s plus the clip's 1 s, less a little
  EXPECT_FLOAT_EQ(f.health(), 100);
  f.w.seconds(0.1);
  EXPECT_FLOAT_EQ(f.health(), 95);
  f.w.seconds(1.4);
  EXPECT_FLOAT_EQ(f.health(), 95);
  f.w.seconds(0.1);
  EXPECT_FLOAT_EQ(f.health(), 90);
  // The clip plays at 1.5 times its speed, yet the interval above counts its full 1 s length, not
  // 1 / 1.5 = 0.67 s.
  EXPECT_FLOAT_EQ(f.zombies[0]->anim->state("shoot")->speed, 1.5f);
}

TEST(WolfFight, ABlowStartedBeforeTheWolfLeavesStillLands) {
  Fight f(17);
  f.w.seconds(0.3);
  f.w.wolf->setPosition({0, 0, -40});
  f.w.seconds(0.1);
  EXPECT_FALSE(f.zombies[0]->zombie_attacking);
  // 0.3 + 0.1 + 1.2 = 1.6 s since the start, just past the 1.5 s at which the first blow lands.
  f.w.seconds(1.2);
  EXPECT_FLOAT_EQ(f.health(), 95);
  f.w.seconds(3);
  EXPECT_FLOAT_EQ(f.health(), 95);  // out of reach, no further blows
}

TEST(WolfFight, TwoBitesKillAndArmTheLevelsTriggerOnce) {
  for (int level : {17, 35}) {
    SCOPED_TRACE(level);
    Fight f(level);
    // Triggers are indexed from 0 and levels from 1, so level 17 arms trigger 16 and level 35
    // trigger 34.
    const size_t trigger = level == 17 ? 16 : 34;
    f.bite();
    EXPECT_EQ(f.zombies[0]->wolfAttackCounter, 1);
    EXPECT_FALSE(f.zombies[0]->onceCallRTC);
    f.bite();
    EXPECT_EQ(f.zombies[0]->wolfAttackCounter, 2);
    EXPECT_TRUE(f.zombies[0]->onceCallRTC);
    EXPECT_TRUE(f.zombies[0]->anim->IsPlaying("die"));
    EXPECT_TRUE(f.w.triggers[trigger]->activeSelf());
    EXPECT_EQ(f.w.objL->currentObjective_Number, 1);
    EXPECT_EQ(f.w.objL->currentWolf_Objective, 1);
    f.bite();  // counted, nothing else
    EXPECT_EQ(f.zombies[0]->wolfAttackCounter, 3);
    EXPECT_EQ(f.w.objL->currentObjective_Number, 1);
    const float h = f.health();
    // 3 s would hold two blow intervals of 1.5 s, enough for a living zombie to strike.
    f.w.seconds(3);
    EXPECT_FLOAT_EQ(f.health(), h);  // the dead strike no more
  }
}

TEST(WolfFight, LevelTwentyFiveCompletesOnceWhenTheSecondZombieDies) {
  Fight f(25, 2);
  f.bite();
  f.bite();
  EXPECT_EQ(f.w.gsh->zombiesKilled, 1);
  EXPECT_FALSE(f.w.triggers[24]->activeSelf());
  EXPECT_EQ(f.w.objL->currentObjective_Number, 0);
  // Brings the wolf to the second zombie, at the same distance of 1 it had from the first.
  f.w.wolf->setPosition({30, 0, 0});
  f.w.seconds(0.1);
  f.bite(1);
  f.bite(1);
  EXPECT_EQ(f.w.gsh->zombiesKilled, 2);
  EXPECT_TRUE(f.w.triggers[24]->activeSelf());
  f.w.frames(5);
  EXPECT_EQ(f.w.objL->currentObjective_Number, 1);  // both zombies saw the count; one advance
  EXPECT_EQ(f.w.objL->currentWolf_Objective, 1);
}

TEST(WolfFight, AnEmptyHealthBarFailsTheLevelOnce) {
  Fight f(17);
  f.w.health->applyDamage(95);
  EXPECT_FALSE(f.w.gsh->level_complete_or_fail_event);
  // 95 + 5 takes the full 100; the level fails at exactly 0, not while 5 is left.
  f.w.health->applyDamage(5);
  EXPECT_TRUE(f.w.gsh->level_complete_or_fail_event);
  // Game time all but stops on failure, so waits counted in game time make almost no progress from
  // here.
  EXPECT_FLOAT_EQ(f.w.engine->timeScale(), 0.0000001f);
}

TEST(WolfFight, AHiddenBarFallsWithoutFailingTheLevel) {
  Fight f(25);  // no bar in level 25
  EXPECT_FALSE(f.w.bar->object().activeSelf());
  // 10 - 10 reaches the same 0 that fails level 17, so only the hidden bar makes the difference.
  f.w.bar->setValue(10);
  f.w.health->applyDamage(10);
  EXPECT_FLOAT_EQ(f.health(), 0);
  EXPECT_FALSE(f.w.gsh->level_complete_or_fail_event);
}

// Holds two pieces of meat, both inactive and both within the mouth trigger's range. A test serves
// one by activating it, which lets it choose when each is met and whether the second is still
// taken.
struct Eating {
  WolfWorld w;
  SceneObject* first;
  SceneObject* second;
  explicit Eating(int level) : w(level) {
    first = w.meat("Meat_1", {0, 0.5f, 1}, false);
    second = w.meat("Meat_2", {0, 0.5f, 1}, false);
    w.finish();
  }
};

TEST(WolfEating, LevelNineEatsOneMeatOnly) {
  Eating e(9);
  e.w.controls->runButton_State("Down");
  e.first->setActive(true);
  e.w.frames(2);
  EXPECT_FALSE(e.first->activeSelf());
  EXPECT_TRUE(e.w.health->meatEating);
  EXPECT_FALSE(e.w.controls->runButton);
  EXPECT_TRUE(e.w.wolfAnim->IsPlaying("Eating"));
  // Here eating is over within 1 s, although the clip lasts 1.5 s; level 30 below waits for the
  // whole clip.
  e.w.seconds(1);
  EXPECT_FALSE(e.w.health->meatEating);
  EXPECT_TRUE(e.w.wolfAnim->IsPlaying("Idled"));
  EXPECT_TRUE(e.w.health->meatIn_mouth->activeSelf());
  e.second->setActive(true);
  e.w.seconds(2);
  EXPECT_TRUE(e.second->activeSelf());
  EXPECT_TRUE(e.w.health->once);
}

TEST(WolfEating, LevelThirtyEndsTheHuntAtTheSecondBuffalo) {
  Eating e(30);
  e.first->setActive(true);
  e.w.frames(2);
  // 2 frames plus 1.4 s is about 1.43 s, just short of the 1.5 s clip; the next 0.2 s passes its
  // end.
  e.w.seconds(WolfWorld::kEating - 0.1);
  EXPECT_TRUE(e.w.health->meatEating);
  e.w.seconds(0.2);
  EXPECT_EQ(e.w.health->bullsKilled, 1);
  // The flag is cleared after the first meal, which lets the second meat be taken; in level 9 it
  // stays set and the second is left lying.
  EXPECT_FALSE(e.w.health->once);
  EXPECT_FALSE(e.w.triggers[29]->activeSelf());
  e.second->setActive(true);
  e.w.seconds(WolfWorld::kEating + 0.2);
  EXPECT_EQ(e.w.health->bullsKilled, 2);
  EXPECT_TRUE(e.w.triggers[29]->activeSelf());
  EXPECT_EQ(e.w.objL->currentObjective_Number, 1);
}

TEST(WolfEating, OtherLevelsTakeTheMeatAndNothingMore) {
  Eating e(17);
  e.first->setActive(true);
  e.w.frames(2);
  EXPECT_FALSE(e.first->activeSelf());
  EXPECT_FALSE(e.w.health->meatEating);
  EXPECT_TRUE(e.w.health->once);
}

}  // namespace
}  // namespace dw::testing_wolf
