// Goal markers and the opening cut scene, on a bare engine: what holds
// without a scene around them.
#include <gtest/gtest.h>

#include "campaign/level_complete_mechs.h"
#include "campaign/level_cut_scene_handler.h"
#include "campaign/return_cave_now_gp_left.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/animation.h"
#include "platform/prefs.h"

using namespace dw;

namespace {

TEST(GoalMarkerLabel, WholeMetresThenM) {
  const std::pair<float, const char*> cases[] = {
      {12.4f, "12 M"}, {12.6f, "13 M"}, {0, "0 M"}, {2.99f, "3 M"}, {140.2f, "140 M"}};
  for (auto [metres, text] : cases) EXPECT_EQ(goal_marker::distanceText(metres), text) << metres;
}

struct Markers : ::testing::Test {
  Engine engine;
  Markers() { engine.makeCurrent(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame();
  }
};

// Without a body to measure, a marker must not count as reached (an
// unmeasured distance would read as 0 m).
TEST_F(Markers, NothingToMeasureIsNeverReached) {
  ObjRef player = engine.createObject("Player");
  LevelComplete_Mechs& goal = *engine.createObject("Goal")->addComponent<LevelComplete_Mechs>();
  Return_Cave_Now_GP_Left& night = *engine.createObject("Night")->addComponent<Return_Cave_Now_GP_Left>();
  LevelComplete_Mechs& wolfGoal = *engine.createObject("WolfGoal")->addComponent<LevelComplete_Mechs>();
  wolfGoal.fps_player = player;
  player->setPosition({0, 0, 10});
  frames(1);  // start() decides usingWolf from the level
  wolfGoal.usingWolf = true;
  player->setPosition({0, 0, 0});  // right at the marker, but a wolf level measures the wolf
  frames(3);
  EXPECT_FALSE(goal.once);
  EXPECT_FALSE(night.once);
  EXPECT_FALSE(wolfGoal.once);
  wolfGoal.usingWolf = false;
  frames(1);
  EXPECT_TRUE(wolfGoal.once);
}

// A reached marker with none of its scenery set still ends: every step skips
// what is missing and the marker switches itself off.
TEST_F(Markers, BareMarkerStillSwitchesItselfOff) {
  ObjRef player = engine.createObject("Player");
  ObjRef marker = engine.createObject("Goal");
  marker->setPosition({0, 0, 2});
  LevelComplete_Mechs& goal = *marker->addComponent<LevelComplete_Mechs>();
  goal.fps_player = player;
  frames(1);
  EXPECT_TRUE(goal.once);
  EXPECT_FLOAT_EQ(goal.total_distance_Player, 2);
  frames(10);  // no sun to read: the short 0.1 s wait
  EXPECT_FALSE(marker->activeSelf());
}

// Only level 1 plays its cut scene, whatever else the list names.
TEST_F(Markers, CutSceneOnlyInLevelOne) {
  engine.prefs().setInt("Selected_level", 2);
  Gameplay_Script_Handler& gsh = *engine.createObject("Gameplay_Script")->addComponent<Gameplay_Script_Handler>();
  ObjRef actor = engine.createObject("Actor");
  actor->addComponent<Animator>();
  actor->setActive(false);
  LevelCut_Scene_Handler& cut = *engine.createObject("Cut")->addComponent<LevelCut_Scene_Handler>();
  cut.gsh = &gsh;
  cut.cutScene_Object = actor;
  cut.cutScene_Start_Level = {1, 2};
  EXPECT_TRUE(cut.cutScenes_Start());
  cut.initialize_CutScene();
  EXPECT_FALSE(actor->activeSelf());
  cut.cutScene_Start_Level = {1};
  EXPECT_FALSE(cut.cutScenes_Start());
  gsh.selectedLevel_Prefs = 1;
  EXPECT_TRUE(cut.cutScenes_Start());
  cut.initialize_CutScene();  // no start positions set: placing is skipped, the rest happens
  EXPECT_TRUE(actor->activeSelf());
  EXPECT_TRUE(actor->getComponent<Animator>()->getBool("Level1_Starting_CutScene"));
}

}  // namespace
