// Camp tasks on a small world: the torches and their counter, the barricade,
// its breaking and the raft.
#include <gtest/gtest.h>

#include "campaign/camp_tasks.h"
#include "campaign_fixture.h"
#include "campaign/level_mech_handler_script.h"
#include "campaign/objective_levels.h"
#include "enemies/ai.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/screen_marker.h"
#include "platform/widgets.h"

using namespace dw;
using dw::testing::CampaignWorld;

namespace {

// A world with the player at the origin, the objective list and the goal
// markers (levelCompleteTrigger 0 to 19, all off).
struct CampWorld : CampaignWorld {
  SceneObject* player;
  Objective_levels* objL;

  explicit CampWorld(int level) : CampaignWorld(level) {
    player = object("FPS Player");
    objL = add<Objective_levels>(*object("Objectives"));
    gsh->objL = objL;
    SceneObject* goals = object("Goals");
    for (int i = 0; i < 20; ++i) gsh->levelCompleteTrigger.push_back(object("Goal_" + std::to_string(i), goals, false));
  }
  bool goalOpen(int i) { return gsh->levelCompleteTrigger[static_cast<size_t>(i)]->activeSelf(); }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
};

// The torch set: a parent with the counter, four torches in a row 10 m apart
// (flame as child 0), the shared button and the fire light.
struct Torches {
  Torches_InteractedWithHandler* handler;
  Simple_Torch_Interaction* torch[4];
  SceneObject* button;
  SceneObject* counter;
  SceneObject* rtc;
  SceneObject* panel0;
  SceneObject* barricade;
  Light* fire;
  Animator* flicker;

  Torches(CampWorld& w, const char* const names[4] = nullptr) {
    static const char* const kNames[] = {"Torch", "Torch (1)", "Torch (2)", "Torch (3)"};
    if (!names) names = kNames;
    button = w.object("TorchButton", nullptr, false);
    counter = w.object("Counter", nullptr, false);
    w.add<Text>(*w.object("Text", counter));
    rtc = w.object("Rtc", nullptr, false);
    panel0 = w.object("Panel0", nullptr, false);
    barricade = w.object("Barricade", nullptr, false);
    SceneObject* fireObj = w.object("FireLight");
    fire = w.add<Light>(*fireObj);
    flicker = w.add<Animator>(*fireObj);
    flicker->setEnabled(false);
    SceneObject* parent = w.object("Torches");
    parent->setLocalPosition({100, 0, 0});
    handler = w.add<Torches_InteractedWithHandler>(*parent);
    handler->gsh = w.gsh;
    handler->show_totalInteractedNumber = counter;
    handler->rtcFinalLevel_Complete = rtc;
    handler->woodenPanels = {panel0};
    handler->animatedWooden_Panel = barricade;
    for (int i = 0; i < 4; ++i) {
      SceneObject* t = w.object(names[i], parent);
      t->setLocalPosition({10.0f * static_cast<float>(i), 0, 0});
      w.object("Flame", t, false);
      torch[i] = w.add<Simple_Torch_Interaction>(*t);
      torch[i]->interactionButton = button;
      torch[i]->fpsPlayer = w.player;
      torch[i]->fireLight = fireObj;
    }
  }
  std::string text() const { return counter->child(0)->getComponent<Text>()->text(); }
  bool flame(int i) const { return handler->object().child(i)->child(0)->activeSelf(); }
  // Walks up to torch i and presses the button.
  void light(CampWorld& w, int i) {
    w.player->setPosition(torch[i]->object().position() + Vec3{0, 0, 1});
    w.frames(1);
    ASSERT_TRUE(button->activeSelf());
    handler->button_interaction();
    w.frames(1);
  }
};

TEST(TorchNumber, FromTheFourNamesOnly) {
  const std::pair<const char*, int> cases[] = {
      {"Torch", 1}, {"Torch (1)", 2}, {"Torch (2)", 3}, {"Torch (3)", 4}, {"Torch (4)", 0}, {"TorchSpot_1", 0},
      {"torch", 0}, {"", 0}};
  for (auto [name, n] : cases) EXPECT_EQ(Simple_Torch_Interaction::numberFromName(name), n) << name;
}

// A torch with another name keeps the number the scene gave it; lighting it
// lights that torch's flame.
TEST(Torch, AnotherNameKeepsItsSceneNumber) {
  CampWorld w(13);
  static const char* const names[] = {"Torch (3)", "Left post", "Torch", "Right post"};
  Torches t(w, names);
  t.torch[1]->torchNumber = 4;
  t.torch[3]->torchNumber = 2;
  w.finish();
  w.frames(1);
  EXPECT_EQ(t.torch[0]->torchNumber, 4);
  EXPECT_EQ(t.torch[1]->torchNumber, 4);
  EXPECT_EQ(t.torch[2]->torchNumber, 1);
  EXPECT_EQ(t.torch[3]->torchNumber, 2);
  t.light(w, 3);
  EXPECT_TRUE(t.flame(1));
  EXPECT_FALSE(t.flame(3));
}

// The button shows below 4 m only, and walking away does not hide it.
TEST(Torch, ButtonBelowFourMetres) {
  CampWorld w(13);
  Torches t(w);
  w.finish();
  const Vec3 at = t.torch[0]->object().position();
  w.player->setPosition(at + Vec3{4, 0, 0});
  w.frames(2);
  EXPECT_FALSE(t.button->activeSelf());
  EXPECT_FALSE(t.handler->sti);
  w.player->setPosition(at + Vec3{3.99f, 0, 0});
  w.frames(1);
  EXPECT_TRUE(t.button->activeSelf());
  EXPECT_EQ(t.handler->sti.get(), t.torch[0]);
  w.player->setPosition(at + Vec3{0, 0, 50});
  w.frames(1);
  EXPECT_TRUE(t.button->activeSelf());
}

// The counter panel shows in 7, 13, 19 and 36; level 11 neither shows nor
// rewrites it.
TEST(TorchCounter, ShownAndWrittenByLevel) {
  const std::pair<int, bool> cases[] = {{7, true}, {13, true}, {19, true}, {36, true}, {11, false}, {26, false},
                                        {33, false}, {20, false}};
  for (auto [level, shown] : cases) {
    CampWorld w(level);
    Torches t(w);
    w.finish();
    w.frames(1);
    EXPECT_EQ(t.counter->activeSelf(), shown) << level;
    EXPECT_EQ(t.text(), shown ? "Torches To Light = 0 / 4" : "") << level;
    t.light(w, 2);
    EXPECT_EQ(t.text(), level == 11 ? "" : "Torches To Light = 1 / 4") << level;
    EXPECT_TRUE(t.flame(2)) << level;
    EXPECT_FALSE(t.button->activeSelf()) << level;
  }
}

// Four torches: each raises the fire light by 2; the completion starts the
// flicker, hides the counter, does the level's step and advances once.
TEST(TorchCompletion, LevelSteps) {
  struct Case {
    int level;
    bool rtc, panel0, barricade, advances;
  };
  const Case cases[] = {{7, true, false, false, true},  {36, true, false, false, true},
                        {13, false, true, false, true}, {19, false, false, true, true},
                        {28, false, false, true, true}, {11, false, false, false, true},
                        {20, false, false, false, false}};
  for (const Case& c : cases) {
    CampWorld w(c.level);
    Torches t(w);
    w.finish();
    for (int i = 0; i < 4; ++i) t.light(w, i);
    w.frames(2);
    EXPECT_EQ(t.handler->totalTorches_interacted, 4) << c.level;
    EXPECT_FLOAT_EQ(t.fire->intensity(), 9) << c.level;
    EXPECT_EQ(t.handler->once, c.advances) << c.level;
    EXPECT_EQ(t.flicker->enabled(), c.advances) << c.level;
    EXPECT_EQ(t.rtc->activeSelf(), c.rtc) << c.level;
    EXPECT_EQ(t.panel0->activeSelf(), c.panel0) << c.level;
    EXPECT_EQ(t.barricade->activeSelf(), c.barricade) << c.level;
    EXPECT_EQ(w.objL->currentObjective_Number, c.advances ? 1 : 0) << c.level;
    if (c.advances) {
      EXPECT_FALSE(t.counter->activeSelf()) << c.level;
    }
  }
}

// Pressing again at a torch that is already lit (the shared button was left
// on by another torch) does not count it twice.
TEST(Torch, LitTorchCountsOnce) {
  CampWorld w(13);
  Torches t(w);
  w.finish();
  t.light(w, 0);
  t.handler->button_interaction();
  EXPECT_EQ(t.handler->totalTorches_interacted, 1);
}

// The barricade: three animating and three finished panels (a fourth pair
// for the levels that let a fourth press place one), zombies of group 2.
struct Barricade {
  Animating_WoodenPanel* panel;
  SceneObject* button;
  SceneObject* camera;
  SceneObject* plank;
  std::vector<AI*> zombies;

  Barricade(CampWorld& w, Level_Mech_Handler_Script* lmhs = nullptr) {
    button = w.object("BarricadeButton", nullptr, false);
    camera = w.object("Main Camera");
    plank = w.object("PlankDetection", nullptr, false);
    SceneObject* b = w.object("Barricade");
    b->setLocalPosition({0, 0, 14});
    panel = w.add<Animating_WoodenPanel>(*b);
    panel->gsh = w.gsh;
    panel->lmhs = lmhs;
    panel->fps_player = w.player;
    panel->FpsCamera = camera;
    panel->interactingPanel_Buttons = button;
    panel->zombiePlankDetection = plank;
    for (int i = 0; i < 4; ++i) {
      SceneObject* a = w.object("Animating_" + std::to_string(i), b, false);
      a->setLocalPosition({static_cast<float>(i) - 1.5f, 1, 0});
      panel->animatingPanel.push_back(a);
      panel->staticPanels.push_back(w.object("Static_" + std::to_string(i), b, false));
    }
  }
  void place(CampWorld& w) {
    panel->interaction_withPanels();
    w.seconds(2.05);
  }
};

// Level setup with zombie groups 0 to 9 (two zombies each, off).
Level_Mech_Handler_Script* groups(CampWorld& w, std::vector<AI*>& zombies) {
  auto* lmhs = w.add<Level_Mech_Handler_Script>(*w.object("Level Setup"));
  SceneObject* parent = w.object("Zombies");
  for (int g = 0; g < 10; ++g) {
    SceneObject* group = w.object("Group_" + std::to_string(g), parent, false);
    lmhs->zombiesParent_level.push_back(group);
    for (int z = 0; z < 2; ++z) zombies.push_back(w.add<AI>(*w.object("Zombie", group)));
  }
  return lmhs;
}

TEST(Barricade, ButtonBelowThreeMetres) {
  CampWorld w(13);
  Barricade b(w);
  w.finish();
  w.player->setPosition({0, 0, 11});
  w.frames(2);
  EXPECT_FALSE(b.button->activeSelf());
  w.player->setPosition({0, 0, 11.01f});
  w.frames(1);
  EXPECT_TRUE(b.button->activeSelf());
}

// Level 13: the third panel opens goal 12, advances and takes the barricade
// away; the camera is held on the first panel while it is nailed.
TEST(Barricade, Level13EndsAfterTheThirdPanel) {
  CampWorld w(13);
  Barricade b(w);
  w.finish();
  w.player->setPosition({0, 1, 12});
  w.frames(1);
  b.panel->interaction_withPanels();
  EXPECT_TRUE(b.panel->animatingPanel[0]->activeSelf());
  b.camera->setEulerAngles({0, 180, 0});
  w.frames(1);
  const Vec3 toPanel = (b.panel->animatingPanel[0]->position() - b.camera->position()).normalized();
  EXPECT_GT(dot(b.camera->forward(), toPanel), 0.9999f);
  b.panel->interaction_withPanels();  // a press while nailing is ignored
  w.seconds(2.05);
  EXPECT_EQ(b.panel->iterator, 1);
  EXPECT_FALSE(b.panel->once);
  EXPECT_FALSE(b.panel->animatingPanel[0]->activeSelf());
  EXPECT_TRUE(b.panel->staticPanels[0]->activeSelf());
  b.place(w);
  EXPECT_EQ(w.objL->currentObjective_Number, 0);
  EXPECT_TRUE(b.panel->object().activeSelf());
  b.place(w);
  EXPECT_EQ(b.panel->iterator, 3);
  EXPECT_FALSE(b.button->activeSelf());
  EXPECT_TRUE(w.goalOpen(12));
  EXPECT_EQ(w.objL->currentObjective_Number, 1);
  EXPECT_FALSE(b.panel->object().activeSelf());
  EXPECT_FALSE(b.plank->activeSelf());
}

// 19, 26, 28, 33: the third panel also sends the level's zombie group at the
// barricade; other levels keep the button and place a fourth panel.
TEST(Barricade, ThirdPanelByLevel) {
  const std::pair<int, int> cases[] = {{19, 2}, {26, 5}, {28, 6}, {33, 9}, {20, -1}};
  for (auto [level, group] : cases) {
    CampWorld w(level);
    std::vector<AI*> zombies;
    Barricade b(w, groups(w, zombies));
    w.finish();
    w.player->setPosition({0, 1, 12});
    for (int i = 0; i < 3; ++i) b.place(w);
    const bool released = group >= 0;
    EXPECT_EQ(b.panel->object().activeSelf(), !released) << level;
    EXPECT_EQ(b.plank->activeSelf(), released) << level;
    EXPECT_EQ(w.objL->currentObjective_Number, released ? 1 : 0) << level;
    for (size_t z = 0; z < zombies.size(); ++z) {
      const bool inGroup = static_cast<int>(z / 2) == group;
      EXPECT_EQ(zombies[z]->huntBaracade, inGroup) << level << " zombie " << z;
      EXPECT_EQ(zombies[z]->huntPlayer, inGroup) << level << " zombie " << z;
    }
    if (!released) {
      EXPECT_TRUE(b.button->activeSelf()) << level;
      b.place(w);
      EXPECT_TRUE(b.panel->staticPanels[3]->activeSelf()) << level;
      EXPECT_EQ(b.panel->iterator, 3) << level;
    }
  }
}

// The first "Flesh" body in the trigger breaks one panel 10, 20 and 30 s
// later, each replaced by a broken copy; then the zombies go for the player.
TEST(BarricadeBreaking, PanelByPanelThenThePlayer) {
  CampWorld w(19);
  SceneObject* broken = w.object("Broken Wood", nullptr, false);
  SceneObject* group = w.object("Group");
  std::vector<AI*> zombies;
  for (int z = 0; z < 2; ++z) {
    zombies.push_back(w.add<AI>(*w.object("Zombie", group)));
    zombies.back()->huntBaracade = true;
  }
  SceneObject* trigger = w.object("PlankDetection");
  auto* d = w.add<Baracade_Destroyer>(*trigger);
  d->brokenWood = broken;
  d->zombies = group;
  for (int i = 0; i < 3; ++i) {
    SceneObject* p = w.object("Panel_" + std::to_string(i));
    p->setLocalPosition({static_cast<float>(i), 1, 14});
    d->woodenPanel.push_back(p);
  }
  SceneObject* wolf = w.object("Wolf");
  auto* wolfBody = w.add<SphereCollider>(*wolf);
  SceneObject* body = w.object("Body");
  body->setTag("Flesh");
  auto* flesh = w.add<SphereCollider>(*body);
  w.finish();
  w.frames(1);
  d->onTriggerEnter(*wolfBody);
  EXPECT_FALSE(d->once);
  d->onTriggerEnter(*flesh);
  const double t0 = w.engine->time();
  d->onTriggerEnter(*flesh);  // the second body changes nothing
  auto copies = [&] {
    std::vector<SceneObject*> r;
    for (SceneObject* o : w.engine->allObjects())
      if (o->name() == "Broken Wood(Clone)") r.push_back(o);
    return r;
  };
  for (int i = 0; i < 3; ++i) {
    while (w.engine->time() < t0 + 10.0 * (i + 1) - 0.02) w.frames(1);
    EXPECT_TRUE(d->woodenPanel[static_cast<size_t>(i)]->activeSelf()) << i;
    w.frames(2);
    EXPECT_FALSE(d->woodenPanel[static_cast<size_t>(i)]->activeSelf()) << i;
    ASSERT_EQ(copies().size(), static_cast<size_t>(i + 1)) << i;
    EXPECT_LT(distance(copies().back()->position(), d->woodenPanel[static_cast<size_t>(i)]->position()), 1e-5f);
  }
  for (AI* z : zombies) {
    EXPECT_FALSE(z->huntBaracade);
    EXPECT_TRUE(z->huntPlayer);
  }
  EXPECT_FALSE(trigger->activeSelf());
}

// The raft site: 94 outline and 94 raft pieces under their parents.
struct Raft {
  Raft_HintDetection* raft;
  SceneObject* button;
  SceneObject* cut;
  SceneObject* building;
  SceneObject* hint;
  SceneObject* pole;
  SceneObject* canvasChild;

  explicit Raft(CampWorld& w) {
    SceneObject* canvas = w.object("Canvas_Objective");
    canvasChild = w.object("Panel", canvas);
    button = w.object("RaftButton", nullptr, false);
    cut = w.object("RaftCamera", nullptr, false);
    building = w.object("Raft");
    hint = w.object("RaftHint");
    for (int i = 0; i < Raft_HintDetection::kPieces; ++i) {
      w.object("Piece", building, false);
      w.object("Outline", hint);
    }
    pole = w.object("Pole");
    pole->setLocalPosition({20, 0, -160});
    w.add<ScreenMarker>(*pole)->setEnabled(false);
    raft = w.add<Raft_HintDetection>(*w.object("RaftSite"));
    raft->gsh = w.gsh;
    raft->fpsPlayer = w.player;
    raft->interactionButtons = button;
    raft->cutSceneRaft_Creation = cut;
    raft->raftBuilding = building;
    raft->raftHint = hint;
    raft->pole = pole;
  }
  int built() const {
    int n = 0;
    for (SceneObject* c : building->children()) n += c->activeSelf();
    return n;
  }
};

TEST(RaftTask, ButtonAtEightMetresInclusive) {
  CampWorld w(20);
  Raft r(w);
  w.finish();
  w.player->setPosition({28.01f, 0, -160});
  w.frames(2);
  EXPECT_FALSE(r.button->activeSelf());
  w.player->setPosition({28, 0, -160});
  w.frames(1);
  EXPECT_TRUE(r.button->activeSelf());
  EXPECT_TRUE(r.raft->once);
}

// Unlocked: the pole is marked and the objective canvas found 2 s later;
// the button builds the raft one piece every 0.1 s, 94 in about 9.4 s.
TEST(RaftTask, UnlockThenNinetyFourPieces) {
  CampWorld w(20);
  Raft r(w);
  w.finish();
  w.frames(1);
  r.raft->raftBool_once = true;
  w.frames(1);
  EXPECT_FALSE(r.raft->raftBool_once);
  EXPECT_TRUE(r.pole->getComponent<ScreenMarker>()->enabled());
  w.seconds(1.9);
  EXPECT_FALSE(r.raft->canvasObject);
  w.seconds(0.2);
  EXPECT_EQ(r.raft->canvasObject.get(), r.canvasChild);
  r.raft->InteractionWithRaft();
  EXPECT_FALSE(r.canvasChild->activeSelf());
  EXPECT_TRUE(r.cut->activeSelf());
  r.raft->InteractionWithRaft();  // a second press while building changes nothing
  w.seconds(4.72);
  EXPECT_EQ(r.built(), 47);
  EXPECT_EQ(r.raft->childNumber, 47);
  w.seconds(4.7);
  EXPECT_EQ(r.built(), 94);
  EXPECT_FALSE(w.goalOpen(19));
  w.seconds(0.1);
  for (SceneObject* c : r.hint->children()) EXPECT_FALSE(c->activeSelf());
  EXPECT_FALSE(r.hint->activeSelf());
  EXPECT_FALSE(r.cut->activeSelf());
  EXPECT_TRUE(w.goalOpen(19));
  EXPECT_EQ(w.objL->currentObjective_Number, 1);
  EXPECT_FALSE(r.raft->object().activeSelf());
}

}  // namespace
