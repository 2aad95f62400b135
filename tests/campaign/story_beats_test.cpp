// Story beats on a small world: the level-3 trigger, the hint chain, the
// burial and the farewell.
#include <gtest/gtest.h>

#include "campaign/objective_levels.h"
#include "campaign/story_beats.h"
#include "campaign_fixture.h"
#include "controls/camera_kick.h"
#include "controls/input_control.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/screen_marker.h"

using namespace dw;
using dw::testing::CampaignWorld;

namespace {

struct StoryWorld : CampaignWorld {
  SceneObject* player;
  SphereCollider* playerBody;
  Objective_levels* objL;
  SceneObject* gp1;
  SceneObject* canvasChild;
  SceneObject* camera;  // the look pivot; child 0 carries the kick

  explicit StoryWorld(int level) : CampaignWorld(level) {
    player = object("FPS Player");
    player->setTag("Player");
    playerBody = add<SphereCollider>(*player);
    objL = add<Objective_levels>(*object("Objectives"));
    gsh->objL = objL;
    gp1 = object("GP_1");
    gsh->gp_1 = gp1;
    canvasChild = object("Panel", object("Canvas_Objective"));
    camera = object("Main Camera");
    add<CameraKick>(*object("Camera", camera));
    SceneObject* goals = object("Goals");
    for (int i = 0; i < 32; ++i) gsh->levelCompleteTrigger.push_back(object("Goal_" + std::to_string(i), goals, false));
  }
  // Another body with its own tag, to enter triggers with.
  Collider& body(const std::string& name, const std::string& tag) {
    SceneObject* o = object(name);
    o->setTag(tag);
    return *add<SphereCollider>(*o);
  }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  bool facing(Vec3 p) { return dot(camera->forward(), (p - camera->position()).normalized()) > 0.9999f; }
};

// Level 3 only, tag "Player" only, and every entry advances again.
TEST(LevelThreeTrigger, EveryPlayerEntryInLevelThree) {
  for (int level : {3, 2, 4}) {
    StoryWorld w(level);
    auto* t = w.add<Change_Objective_Level2>(*w.object("Wreckage"));
    t->gsh = w.gsh;
    Collider& wolf = w.body("Wolf", "Controllable Wolf");
    w.finish();
    w.frames(1);
    t->onTriggerEnter(wolf);
    t->onTriggerEnter(*w.playerBody);
    t->onTriggerEnter(*w.playerBody);
    EXPECT_EQ(w.objL->currentObjective_Number, level == 3 ? 2 : 0) << level;
  }
}

// A plain area switches on the next one (if any) and goes; only the player
// counts.
TEST(HintChain, PlainAreasHandOver) {
  StoryWorld w(5);
  SceneObject* a = w.object("Area_1");
  SceneObject* b = w.object("Area_2", nullptr, false);
  auto* first = w.add<Spawn_Next_HintArea>(*a);
  first->nextObjective = b;
  auto* last = w.add<Spawn_Next_HintArea>(*b);
  Collider& zombie = w.body("Zombie", "Enemy");
  w.finish();
  w.frames(1);
  first->onTriggerEnter(zombie);
  EXPECT_TRUE(a->activeSelf());
  first->onTriggerEnter(*w.playerBody);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_TRUE(b->activeSelf());
  last->onTriggerEnter(*w.playerBody);  // no next area: it only goes
  EXPECT_FALSE(b->activeSelf());
}

// The "Final" area holds the camera on the goal for 2 s with the kick off,
// hides its mesh and its collider, then goes.
TEST(HintChain, FinalHoldsTheCameraTwoSeconds) {
  StoryWorld w(5);
  SceneObject* fin = w.object("Final");
  auto* area = w.add<Spawn_Next_HintArea>(*fin);
  auto* mesh = w.add<MeshRenderer>(*fin);
  auto* box = w.add<BoxCollider>(*fin);
  SceneObject* goal = w.object("Goal");
  goal->setLocalPosition({40, 0, 30});
  area->lookAt_Objective = goal;
  area->lockCamera = w.camera;
  w.finish();
  w.frames(1);
  area->onTriggerEnter(*w.playerBody);
  CameraKick* kick = w.camera->child(0)->component<CameraKick>();
  EXPECT_FALSE(kick->enabled());
  EXPECT_FALSE(mesh->enabled());
  EXPECT_FALSE(box->enabled());
  for (int i = 0; i < 115; ++i) {
    w.camera->setEulerAngles({0, 200, 0});  // the player drags away
    w.frames(1);
    ASSERT_TRUE(w.facing(goal->position())) << i;
  }
  w.seconds(0.1);
  EXPECT_TRUE(kick->enabled());
  EXPECT_FALSE(area->once);
  EXPECT_FALSE(fin->activeSelf());
}

// The burial: only the player starts it; 6 s of burial, 2 s of fade, then
// the grave, goal 31 and the next objective.
TEST(Burial, PlayerOnlyThenSixAndTwoSeconds) {
  StoryWorld w(32);
  SceneObject* spot = w.object("Burial Spot");
  auto* burial = w.add<BurialGround_Stuff>(*spot);
  auto* marker = w.add<ScreenMarker>(*spot);
  auto* mesh = w.add<MeshRenderer>(*spot);
  SceneObject* fade = w.object("Fade", nullptr, false);
  SceneObject* anim = w.object("Burial Animation", nullptr, false);
  SceneObject* grave = w.object("Grave", nullptr, false);
  grave->setLocalPosition({-80, 4, -100});
  burial->gsh = w.gsh;
  burial->fadeInEffect = fade;
  burial->reverseRescueAnimation_GB = anim;
  burial->buiredWOlf = grave;
  burial->fpsCamera = w.camera;
  Collider& wolf = w.body("Wolf Helper", "Untagged");
  Collider& zombie = w.body("Zombie", "Enemy");
  w.finish();
  w.frames(1);
  burial->onTriggerEnter(wolf);
  burial->onTriggerEnter(zombie);
  EXPECT_FALSE(anim->activeSelf());
  EXPECT_TRUE(marker->enabled());
  burial->onTriggerEnter(*w.playerBody);
  EXPECT_FALSE(marker->enabled());
  EXPECT_FALSE(mesh->enabled());
  EXPECT_FALSE(w.canvasChild->activeSelf());
  EXPECT_FALSE(w.gp1->activeSelf());
  EXPECT_TRUE(anim->activeSelf());
  w.seconds(5.95);
  EXPECT_FALSE(fade->activeSelf());
  w.seconds(0.1);
  EXPECT_TRUE(fade->activeSelf());
  w.seconds(1.9);
  EXPECT_FALSE(grave->activeSelf());
  w.seconds(0.1);
  EXPECT_FALSE(anim->activeSelf());
  EXPECT_FALSE(fade->activeSelf());
  EXPECT_TRUE(grave->activeSelf());
  EXPECT_TRUE(w.gsh->levelCompleteTrigger[31]->activeSelf());
  EXPECT_EQ(w.objL->currentObjective_Number, 1);
  EXPECT_TRUE(w.gp1->activeSelf());
  EXPECT_TRUE(w.facing(grave->position()));
  EXPECT_FALSE(spot->activeSelf());
}

// The farewell: the button below 3 m, then 21 s to the objective advance,
// with the fade played backwards for the last second.
TEST(Farewell, TwentyOneSecondsWithTheFadeReversed) {
  StoryWorld w(34);
  SceneObject* graveObj = w.object("Grave");
  graveObj->setLocalPosition({-80, 4, -100});
  auto* bye = w.add<WilsonGoodBye_SpeechStuff>(*graveObj);
  SceneObject* button = w.object("Interact", nullptr, false);
  SceneObject* fade = w.object("Fade", nullptr, false);
  auto* fadeAnim = w.add<Animator>(*fade);
  SceneObject* last = w.object("LastStep", nullptr, false);
  bye->gsh = w.gsh;
  bye->fpsPlayer = w.player;
  bye->interactButton = button;
  bye->fpsCamera = w.camera;
  bye->fadeEffect = fade;
  bye->leveCompleteStuff = last;
  w.finish();
  w.player->setPosition({-83, 4, -100});
  w.frames(2);
  EXPECT_FALSE(button->activeSelf());
  w.player->setPosition({-82.99f, 4, -100});
  w.frames(1);
  EXPECT_TRUE(button->activeSelf());
  bye->interact_Button();
  EXPECT_FALSE(button->activeSelf());
  EXPECT_FALSE(w.gp1->activeSelf());
  EXPECT_FALSE(w.canvasChild->activeSelf());
  EXPECT_TRUE(w.facing(graveObj->position()));
  w.seconds(14.95);
  EXPECT_FALSE(fade->activeSelf());
  w.seconds(0.1);
  EXPECT_TRUE(fade->activeSelf());
  EXPECT_FLOAT_EQ(fadeAnim->speed, 1);
  w.seconds(5);
  EXPECT_TRUE(fade->activeSelf());
  EXPECT_FLOAT_EQ(fadeAnim->speed, -1);
  EXPECT_TRUE(last->activeSelf());
  EXPECT_EQ(w.objL->currentObjective_Number, 0);
  w.seconds(0.9);
  EXPECT_EQ(w.objL->currentObjective_Number, 0);
  w.seconds(0.1);
  EXPECT_FALSE(fade->activeSelf());
  EXPECT_TRUE(w.gp1->activeSelf());
  EXPECT_EQ(w.objL->currentObjective_Number, 1);
}

}  // namespace
