// The first meeting with the wolf, the pointers and the warning spots.
#include "platform/audio.h"
#include "wolf/distance_btw_player.h"
#include "wolf/interact_with_wolf.h"
#include "wolf/simple_look_at_target.h"
#include "wolf/wolf_objective_look_at.h"
#include "wolf_world.h"

namespace dw::testing_wolf {
namespace {

// The world comes first because the members below are created through it, in the order they are
// declared. What the cut scene switches on (camera, figure, helper) starts inactive, as does the
// button.
struct Meeting {
  WolfWorld w{5};
  SceneObject* player = w.object("FPS Player");
  SceneObject* tame = w.object("Taming Wolf");
  SceneObject* button = w.object("Interact", nullptr, false);
  SceneObject* camera = w.object("CutSceneCamera", nullptr, false);
  SceneObject* figure = w.object("PlayerFigure", nullptr, false);
  SceneObject* figureSpot = w.object("FigureSpot");
  SceneObject* helper = w.object("Wolf Helper", nullptr, false);
  SceneObject* helperSpot = w.object("HelperSpot");
  InteractWith_Wolf* iw = nullptr;

  Meeting() {
    // The player starts about 10 units from the wolf, so the button is not offered until a test
    // moves one of them.
    tame->setLocalPosition({0, 0, 10});
    player->setLocalPosition({0, 1, 0});
    // Position and turn are unlike the defaults, so the checks on the figure prove that both were
    // copied from the spot.
    figureSpot->setLocalPosition({1, 0, 9});
    figureSpot->setLocalEulerAngles({0, 90, 0});
    helperSpot->setLocalPosition({2, 0, 8});
    w.clipPlayer(*tame);
    iw = w.add<InteractWith_Wolf>(*tame);
    iw->fps_Player = player;
    iw->interactionButton = button;
    iw->cut_Scene_Camera = camera;
    iw->spawnPlayerArea = figureSpot;
    iw->spawnPlayer = figure;
    iw->wolfHelper = helper;
    iw->wolfHelper_Spawn = helperSpot;
    iw->gsh = w.gsh;
    iw->textToDisplay = "Wilson follows you now.";
    w.finish();
  }
};

// Distance counts for making the offer, not for keeping or using it: the button appears at about
// 3.2 units, stays when the player is 40 away, and still starts the scene from there.
TEST(Meeting, TheButtonStaysOfferedAndWorksFromAfar) {
  Meeting m;
  m.w.frames(2);
  EXPECT_FALSE(m.button->activeSelf());
  m.player->setPosition({0, 1, 7});  // within 4 units
  m.w.frames(1);
  EXPECT_TRUE(m.button->activeSelf());
  m.player->setPosition({0, 1, -30});
  m.w.frames(5);
  EXPECT_TRUE(m.button->activeSelf());
  m.iw->interaction_Button_Mechs();
  EXPECT_TRUE(m.iw->interacted);
  EXPECT_FALSE(m.button->activeSelf());
  EXPECT_TRUE(m.camera->activeSelf());
  EXPECT_TRUE(m.figure->activeSelf());
  EXPECT_FLOAT_EQ(m.figure->position().x, 1);
  EXPECT_NEAR(m.figure->eulerAngles().y, 90, 1e-3);
  EXPECT_TRUE(m.tame->component<Animation>()->IsPlaying("Howling"));
  // Coming close again during the cut scene does not offer it again.
  m.player->setPosition({0, 1, 9});
  // 9.9 s and then 0.2 s put the checks on either side of the cut scene's end at 10 s. At that
  // moment the helper replaces the tame wolf, camera and figure go, and the trigger and the next
  // objective come on.
  m.w.seconds(9.9);
  EXPECT_FALSE(m.button->activeSelf());
  EXPECT_FALSE(m.helper->activeSelf());
  EXPECT_FALSE(m.w.triggers[4]->activeSelf());
  m.w.seconds(0.2);
  EXPECT_TRUE(m.helper->activeSelf());
  EXPECT_FLOAT_EQ(m.helper->position().x, 2);
  EXPECT_FALSE(m.camera->activeSelf());
  EXPECT_FALSE(m.figure->activeSelf());
  EXPECT_TRUE(m.w.triggers[4]->activeSelf());
  EXPECT_EQ(m.w.objL->currentObjective_Number, 1);
  EXPECT_FALSE(m.tame->activeSelf());
}

// The pointer stands at the origin with the wolf along -x, the goal along +z and the warning spot
// along +x, so one component of a forward vector tells which target was chosen.
struct Spots {
  WolfWorld w;
  SceneObject* player = w.object("FPS Player");
  // A child of the player, so it moves along when a test places the player.
  SceneObject* camera = w.object("Camera", player);
  SceneObject* spot = w.object("WarningSpot");
  SceneObject* pointer = w.object("Pointer");
  SceneObject* goal = w.object("Goal");
  AudioSource* voice = nullptr;
  WolfObjective_LookAt* arrow = nullptr;
  ClipInfo line{"VO_getAwayFromHim", 2};

  explicit Spots(int level) : w(level) {
    spot->setLocalPosition({20, 0, 0});
    goal->setLocalPosition({0, 0, 50});
    w.wolf->setLocalPosition({-30, 0, 0});
    voice = w.add<AudioSource>(*w.object("getAwayFromHim"));
    voice->clip = &line;
    w.gsh->getAwayFromHim = voice;
    auto* d = w.add<DistanceBTW_Player>(*spot);
    d->fps_Player = player;
    d->fpsCamera = camera;
    d->gsh = w.gsh;
    auto* p = w.add<SimpleLookAt_Target>(*pointer);
    p->target = goal;
    p->wolf = w.wolf;
    arrow = w.add<WolfObjective_LookAt>(*w.object("Arrow", w.wolf));
    arrow->target = goal;
    w.finish();
  }
};

// At 20 units nothing happens; at about 12 the voice plays and the view turns to the spot along
// +x. Going 40 units off and coming back to 10, closer than before, must not set it off again.
TEST(Spots, TheWarningTurnsTheViewAndSpeaksOnce) {
  Spots s(7);
  s.w.frames(2);
  EXPECT_FALSE(s.voice->isPlaying());
  s.player->setPosition({8, 1, 0});
  s.w.frames(1);
  EXPECT_TRUE(s.voice->isPlaying());
  EXPECT_GT(s.camera->forward().x, 0.99f);
  // Silenced by hand, so that isPlaying can later be true only through a second start.
  s.voice->Stop();
  s.player->setPosition({-20, 1, 0});
  s.w.frames(1);
  s.player->setPosition({10, 1, 0});
  // Turned away from the spot, so a repeated warning would show in the view as well.
  s.camera->setEulerAngles({0, 180, 0});
  s.w.frames(1);
  EXPECT_FALSE(s.voice->isPlaying());
  EXPECT_LT(s.camera->forward().z, -0.99f);
}

// Level 9 points at the wolf along -x although a target is set; level 17 uses that target, the
// goal along +z.
TEST(Spots, PointersFollowTheWolfOnlyInLevelNine) {
  for (int level : {9, 17}) {
    SCOPED_TRACE(level);
    Spots s(level);
    s.w.frames(1);
    EXPECT_EQ(s.pointer->component<SimpleLookAt_Target>()->usingWolf, level == 9);
    if (level == 9)
      EXPECT_LT(s.pointer->forward().x, -0.99f);
    else
      EXPECT_GT(s.pointer->forward().z, 0.99f);
  }
}

// The arrow sits on the wolf at x = -30. Towards the goal its direction is (30, 0, 50) over a
// length of 58.3, an x of 0.51, hence the limit of 0.5. Towards the spot it is straight along +x.
// A new target takes effect within one frame, so callers need only assign it.
TEST(Spots, TheObjectiveArrowTurnsToEachNewTarget) {
  Spots s(30);
  WolfObjective_LookAt* arrow = s.arrow;
  s.w.frames(1);
  EXPECT_GT(arrow->object().forward().x, 0.5f);  // from (-30, 0, 0) towards (0, 0, 50)
  arrow->target = s.spot;
  s.w.frames(1);
  EXPECT_GT(arrow->object().forward().x, 0.99f);
}

}  // namespace
}  // namespace dw::testing_wolf
