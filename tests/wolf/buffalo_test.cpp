// The buffalo the wolf hunts: its route, the bites and its death.
#include <vector>

#include "wolf/buffalo_wolf_attack.h"
#include "wolf_world.h"

namespace dw::testing_wolf {
namespace {

// A level with one buffalo, its route and the wolf. The wolf waits about 100 units off until
// wolfAtBuffalo brings it in, so the route tests run undisturbed.
struct Hunt {
  WolfWorld w;
  Buffalo_Wolf_Attack* buffalo = nullptr;
  SceneObject* bar = nullptr;
  SceneObject* meatTemplate = nullptr;

  Hunt(int level, std::vector<Vec3> route, Vec3 start) : w(level) {
    w.wolf->setLocalPosition({0, 0, -100});
    SceneObject* r = w.object("Route");
    for (size_t i = 0; i < route.size(); ++i) w.object("Waypoint_" + std::to_string(i), r)->setLocalPosition(route[i]);
    meatTemplate = w.meat("Wolf Meat", {0, 0, 0});
    // The inactive parent keeps the template out of the running scene; the meat a test looks for
    // is the clone.
    meatTemplate->setParent(w.object("Templates", nullptr, false));
    SceneObject* b = w.object("Buffalo");
    b->setLocalPosition(start);
    w.clipPlayer(*b);
    w.add<NavAgent>(*b)->speed = 5;
    w.add<BoxCollider>(*b)->size = {1, 1.5f, 2};
    // The trigger reaches 1.5 units from the centre, so a wolf placed 1 unit away is inside it.
    auto* reach = w.add<SphereCollider>(*b);
    reach->isTrigger = true;
    reach->radius = 1.5f;
    bar = w.object("Bar", b);
    w.object("Model", b);
    buffalo = w.add<Buffalo_Wolf_Attack>(*b);
    buffalo->waypointLength = r;
    buffalo->health_live_bar = bar;
    buffalo->meatSpawn = meatTemplate;
    buffalo->objL = w.objL;
    w.finish();
  }
  SceneObject& body() const { return buffalo->object(); }
  // The wolf stands against the buffalo, biting or not.
  void wolfAtBuffalo() {
    w.wolf->setPosition(body().position() + Vec3{0, 0, -1});
    // Keeps the buffalo from walking out of the wolf's reach while a test counts bites.
    buffalo->agent->stop();
  }
};

TEST(Buffalo, ThreeWaypointsAreVisitedInOrderAndLooped) {
  Hunt h(9, {{0, 0, 0}, {20, 0, 0}, {20, 0, 20}}, {0, 0, -10});
  EXPECT_EQ(h.buffalo->wayPoints.size(), 3u);
  EXPECT_TRUE(h.buffalo->object().component<Animation>()->IsPlaying("run2"));
  std::vector<int> visited{h.buffalo->currentWaypoint};
  // Notes a waypoint when it changes and stops at five entries. The frame limit makes a stuck
  // buffalo fail the comparison instead of hanging the test.
  for (int i = 0; i < 60 * 60 && visited.size() < 5; ++i) {
    h.w.frames(1);
    if (h.buffalo->currentWaypoint != visited.back()) visited.push_back(h.buffalo->currentWaypoint);
  }
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 0, 1}));
}

// The start is 3 units from the first waypoint, inside the 4 at which a pause begins, so two
// frames are enough to see it. The buffalo walks at first, is idle by 2 s, and by 4 s runs at full
// speed towards waypoint 1.
TEST(Buffalo, PausesAtAWaypointSlowedWalkingThenIdle) {
  Hunt h(9, {{0, 0, 0}, {40, 0, 0}}, {0, 0, 3});
  h.w.frames(2);
  Animation& a = *h.buffalo->object().component<Animation>();
  EXPECT_TRUE(h.buffalo->once);
  EXPECT_FLOAT_EQ(h.buffalo->agent->speed, 3);
  EXPECT_TRUE(a.IsPlaying("walk2"));
  h.w.seconds(2);
  EXPECT_TRUE(a.IsPlaying("idle2"));
  EXPECT_EQ(h.buffalo->currentWaypoint, 0);
  h.w.seconds(2);
  EXPECT_TRUE(a.IsPlaying("run2"));
  EXPECT_FLOAT_EQ(h.buffalo->agent->speed, 5);
  EXPECT_EQ(h.buffalo->currentWaypoint, 1);
}

// With one waypoint the next target is the same spot, so the buffalo never leaves the 4-unit
// circle and the guard stays set. Moving it to x = 10 clears the guard; at speed 5 the 6 units
// back to the circle take about 1.2 s, well inside the 3 s allowed.
TEST(Buffalo, OneWaypointKeepsItThereAndPausesOnlyAfterDriftingAway) {
  Hunt h(9, {{0, 0, 0}}, {0, 0, 2});
  h.w.seconds(10);
  EXPECT_EQ(h.buffalo->currentWaypoint, 0);
  EXPECT_LE(h.buffalo->distanceLeft, 4);
  EXPECT_TRUE(h.buffalo->once);  // still the first pause's guard
  h.body().setPosition({10, 0, 0});
  h.w.frames(1);
  EXPECT_FALSE(h.buffalo->once);
  h.w.seconds(3);
  EXPECT_TRUE(h.buffalo->once);  // back within 4 units: a new pause
  EXPECT_LE(h.buffalo->distanceLeft, 4);
}

// Contact stores the wolf, but without an attack the bar keeps its full length of 1.
TEST(Buffalo, TouchingWithoutAttackingOnlyRecordsTheWolf) {
  Hunt h(9, {{0, 0, 0}}, {0, 0, 0});
  h.wolfAtBuffalo();
  h.w.seconds(1);
  EXPECT_EQ(h.buffalo->wolf, ObjRef(h.w.wolf));
  EXPECT_FALSE(h.buffalo->gotAttacked);
  EXPECT_FLOAT_EQ(h.bar->localScale().z, 1);
}

// Health is the bar's z scale, and a bite takes 0.66 from it: 1, 0.34, -0.32. The second bite
// leaves it below zero without killing; death takes one more bite. Counted bites fall at about 0,
// 2 and 4 s, so the checks stand just before and just after the 2 s mark.
TEST(Buffalo, BitesCountEveryTwoSecondsAndTheThirdKillsLeavingMeat) {
  Hunt h(9, {{0, 0, 0}}, {0, 0, 0});
  h.wolfAtBuffalo();
  // The player attacks again each time the button is back (every 1 s): the
  // wolf bites all along, but a bite counts only every 2 s.
  h.w.controls->attackButton_State();
  h.w.frames(3);
  EXPECT_TRUE(h.buffalo->gotAttacked);
  EXPECT_NEAR(h.bar->localScale().z, 0.34f, 1e-5f);
  EXPECT_FLOAT_EQ(h.bar->localScale().x, 1);
  h.w.seconds(1);
  h.w.controls->attackButton_State();
  h.w.seconds(0.8);
  EXPECT_NEAR(h.bar->localScale().z, 0.34f, 1e-5f);
  h.w.seconds(0.3);
  EXPECT_NEAR(h.bar->localScale().z, -0.32f, 1e-5f);
  EXPECT_FALSE(h.buffalo->gotKilled);
  h.w.controls->attackButton_State();
  h.w.seconds(1.05);
  h.w.controls->attackButton_State();
  h.w.seconds(0.9);
  EXPECT_TRUE(h.buffalo->gotKilled);
  EXPECT_TRUE(h.buffalo->killedOnce);
  // Both colliders go off at the kill, so the carcass takes no further contacts.
  EXPECT_FALSE(h.body().component<SphereCollider>()->enabled());
  EXPECT_FALSE(h.body().component<BoxCollider>()->enabled());
  EXPECT_TRUE(h.body().component<Animation>()->IsPlaying("die"));
  EXPECT_EQ(h.w.objL->currentObjective_Number, 1);  // level 9 advances at the kill
  EXPECT_EQ(h.w.objL->currentWolf_Objective, 0);
  // Stepping by single frames dates the meat's arrival to within a frame, 4 s after the kill; the
  // 5 s limit ends the wait if none comes.
  const double killed = h.w.now();
  while (h.w.engine->find("Wolf Meat(Clone)").get() == nullptr && h.w.now() < killed + 5) h.w.frames(1);
  EXPECT_NEAR(h.w.now() - killed, 4, 0.05);
  SceneObject* meat = h.w.engine->find("Wolf Meat(Clone)").get();
  ASSERT_NE(meat, nullptr);
  EXPECT_FLOAT_EQ(meat->position().y, h.body().position().y + 2);
  EXPECT_FALSE(h.bar->activeSelf());
  EXPECT_EQ(h.w.objL->currentWolf_Objective, 1);  // the arrow turns to the meat
}

// Here a kill moves the arrow and leaves the objective number alone, unlike in level 9. The first
// kill takes the arrow from 0 to 1, the second from 1 to 3.
TEST(Buffalo, LevelThirtyKillsMoveTheArrowOnceThenTwice) {
  Hunt h(30, {{0, 0, 0}}, {0, 0, 0});
  h.bar->setLocalScale({1, 1, 0});  // one bite kills
  h.wolfAtBuffalo();
  h.w.controls->attackButton_State();
  h.w.frames(3);
  EXPECT_EQ(h.w.gsh->totalBuffalo_killed, 1);
  EXPECT_EQ(h.w.objL->currentWolf_Objective, 1);
  EXPECT_EQ(h.w.objL->currentObjective_Number, 0);
  // A second buffalo's kill with the count at 1.
  h.w.gsh->totalBuffalo_killed = 1;
  // Called directly, since the one buffalo in this world is already dead.
  h.buffalo->killingMechs();
  EXPECT_EQ(h.w.gsh->totalBuffalo_killed, 2);
  EXPECT_EQ(h.w.objL->currentWolf_Objective, 3);
}

}  // namespace
}  // namespace dw::testing_wolf
