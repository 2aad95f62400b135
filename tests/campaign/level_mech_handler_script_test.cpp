/*
 * Builds small worlds around the level setup component and checks its buffalo spawning and its
 * behaviour in nearly empty scenes. The three routes differ in place and heading, and the buffalo
 * starts on the first, so the pose of a copy shows which route was picked. After a spawn the tests
 * read the picked index from spawnWapoint and compare the routes held by the copy and by the
 * original. The sweep over the levels needs no herd, just a controller, the setup and an inactive
 * helper.
 */
#include "campaign/level_mech_handler_script.h"

#include "campaign/level_timer_system.h"
#include "campaign/objective_levels.h"
#include "campaign_fixture.h"
#include "enemies/ai.h"
#include "platform/kit/player_status.h"
#include "platform/kit/waypoint_route.h"

using namespace dw;
using dw::testing::CampaignWorld;

namespace {

struct Herd : CampaignWorld {
  Level_Mech_Handler_Script* lmhs;
  SceneObject* buffalo;
  std::vector<WaypointRoute*> routes;

  Herd() : CampaignWorld(23) {
    lmhs = add<Level_Mech_Handler_Script>(*object("Setup"));
    lmhs->gsh = gsh;
    const Vec3 starts[] = {{10, 0, 0}, {0, 0, 20}, {-30, 0, 5}};
    for (int i = 0; i < 3; ++i) {
      SceneObject* r = object("Route_" + std::to_string(i));
      r->setPosition(starts[i]);
      // Headings of 0, 90 and 180 degrees let the angle check tell the routes apart as well as the
      // position check.
      r->setEulerAngles({0, 90.0f * static_cast<float>(i), 0});
      object("Waypoint", r);
      routes.push_back(add<WaypointRoute>(*r));
      lmhs->wayPointGroup.emplace_back(routes.back());
    }
    buffalo = object("Buffalo Animal");
    // Away from the three route starts, so a spawn that moved the original instead of the copy
    // would show up.
    buffalo->setPosition({70, 0, 80});
    add<AI>(*buffalo)->waypointGroup = routes[0];
    lmhs->buffalo = buffalo;
    // The references above must be set before this, because the first frame runs the start code
    // that reads them.
    finish();
    frames(1);
  }
  AI* route(SceneObject* o) const { return o->component<AI>(); }
  // Returns the last match among the roots, which is the newest copy as long as roots are listed
  // in creation order. The original's name lacks the suffix and never matches; without a copy the
  // result is null.
  SceneObject* newestCopy() const {
    SceneObject* last = nullptr;
    for (SceneObject* o : engine->roots())
      if (o->name() == "Buffalo Animal(Clone)") last = o;
    return last;
  }
};

}  // namespace

TEST(LevelMechHandlerScript, BuffaloCopyKeepsTheOldRouteAndTheOriginalTakesTheNew) {
  Herd h;
  for (int call = 0; call < 6; ++call) {
    // Read before the call, since spawning gives the original a new route. If the same route is
    // picked again, before and chosen are equal and the checks still hold.
    WaypointRoute* before = h.route(h.buffalo)->waypointGroup.get();
    h.lmhs->spawnBuffalo_Function();
    // These bounds must be fatal: a negative index cast to size_t would read far outside routes.
    ASSERT_GE(h.lmhs->spawnWapoint, 0);
    ASSERT_LT(h.lmhs->spawnWapoint, 3);
    WaypointRoute* chosen = h.routes[static_cast<size_t>(h.lmhs->spawnWapoint)];
    SceneObject* copy = h.newestCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_LT(distance(copy->position(), chosen->object().position()), 1e-4f);
    EXPECT_NEAR(copy->eulerAngles().y, chosen->object().eulerAngles().y, 1e-3);
    EXPECT_EQ(h.route(copy)->waypointGroup.get(), before);
    EXPECT_EQ(h.route(h.buffalo)->waypointGroup.get(), chosen);
    EXPECT_LT(distance(h.buffalo->position(), {70, 0, 80}), 1e-4f);
  }
  EXPECT_EQ(h.routes[1]->wayPoints.size(), 1u);  // a route without a list takes its children
}

TEST(LevelMechHandlerScript, BuffaloSpawnWithoutRoutesSpawnsNothing) {
  Herd h;
  h.lmhs->wayPointGroup.clear();
  h.lmhs->spawnBuffalo_Function();
  EXPECT_EQ(h.newestCopy(), nullptr);
  // The original must keep its route too, not just go without a copy.
  EXPECT_EQ(h.route(h.buffalo)->waypointGroup.get(), h.routes[0]);
}

// Every row, the start placement and the timed releases skip what the scene
// lacks instead of failing; the remaining steps still run.
TEST(LevelMechHandlerScript, EveryLevelSurvivesASceneWithoutItsObjects) {
  for (int level = 0; level <= 36; ++level) {
    SCOPED_TRACE(level);
    CampaignWorld w(level);
    auto* lmhs = w.add<Level_Mech_Handler_Script>(*w.object("Setup"));
    lmhs->gsh = w.gsh;
    lmhs->wolfLevels = {9, 17, 25, 30, 31, 35};
    SceneObject* helper = w.object("Wolf Helper", nullptr, false);
    lmhs->wolfHelper = helper;
    w.finish();
    // 1800 frames, 30 s at 60 frames a second, to give delayed steps time to run.
    EXPECT_NO_THROW(w.frames(60 * 30));
    const bool wolf = level == 9 || level == 17 || level == 25 || level == 30 || level == 31 || level == 35;
    EXPECT_EQ(lmhs->wolfUsed_levels, wolf);
    // Levels such as 13 and 21 to 23 are in neither set: no wolf is played and the helper stays
    // off.
    const bool helperOn = level == 6 || level == 7 || level == 8 || (level >= 10 && level <= 12) ||
                          (level >= 14 && level <= 16) || level == 18 || level == 19 || level == 20 ||
                          level == 24 || level == 26 || level == 27 || level == 28 || level == 29;
    EXPECT_EQ(helper->activeSelf(), helperOn);
  }
}
