// The items, trees and healing in a small world of their own: what the
// shipped content cannot show (items under other names, breakables that
// are not trees, the time scale of the breaking sound).
#include <gtest/gtest.h>

#include "../campaign/campaign_fixture.h"
#include "controls/input_control.h"
#include "controls/play_audio_at_pos.h"
#include "enemies/breakable_object.h"
#include "platform/audio.h"
#include "platform/kit/food_drink.h"
#include "platform/kit/player_status.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "survival/healing_herbs_notifier.h"
#include "survival/meat_collected_status.h"
#include "survival/new_pick_up_handler.h"
#include "survival/resource_management_system.h"

using namespace dw;
using dw::testing::CampaignWorld;

namespace {

struct Island : CampaignWorld {
  SceneObject* player;
  PlayerStatus* status;
  InputControl* input;
  Resource_Management_System* rms;

  explicit Island(int level) : CampaignWorld(level) {
    player = object("FPS Player");
    player->setTag("Player");
    status = add<PlayerStatus>(*player);
    input = add<InputControl>(*player);
    add<PlayAudioAtPos>(*object("Audio"));
    rms = add<Resource_Management_System>(*object("Resource Management System"));
    rms->gsh = gsh;
    status->usePlayerHunger = status->usePlayerThirst = true;
    status->hungerPoints = status->thirstPoints = 50;
    status->hungerInterval = status->thirstInterval = 0;
  }
  template <class Item>
  Item* item(const std::string& name) {
    return add<Item>(*object(name));
  }
  BreakableObject* breakable(const std::string& name) {
    SceneObject* o = object(name);
    add<AudioSource>(*o);
    return add<BreakableObject>(*o);
  }
};

}  // namespace

// What an item is comes from its object's name alone.
TEST(FoodAndDrink, KindComesFromTheName) {
  struct Case {
    const char* name;
    bool drink;
    int32_t cans, food;
  } cases[] = {
      {"Pickup_Canteen (2)", true, 1, 0},
      {"Coconut", true, 0, 0},  // quenches thirst but is no canteen
      {"Pickup_Apple_4", false, 0, 1},
      {"Raw Meat", false, 0, 3},
      {"Berries", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Island w(2);
    Component* item = c.drink ? static_cast<Component*>(w.item<DrinkItem>(c.name)) : w.item<FoodItem>(c.name);
    w.finish();
    w.frames(1);
    w.status->hitPoints = 50;
    item->object().sendMessage("PickUpItem", w.player->id());
    EXPECT_EQ(w.rms->totalCans_Used, c.cans);
    EXPECT_EQ(w.rms->totalApples_Used, c.food);
    EXPECT_EQ(c.drink ? w.status->thirstPoints : w.status->hungerPoints, 35);
    EXPECT_EQ(w.status->hitPoints, 55);
    w.frames(1);
    EXPECT_EQ(w.engine->find(c.name), ObjRef()) << "an item without staging goes at once";
  }
}

// Meat outside the buffalo-hunt levels is 3 units: alone it fills the food part.
TEST(FoodAndDrink, MeatAloneFillsTheFoodPart) {
  Island w(5);
  FoodItem* meat = w.item<FoodItem>("Meat");
  w.finish();
  w.frames(1);
  EXPECT_FLOAT_EQ(meat->object().position().y, 1);
  meat->PickUpItem(w.player->id());
  EXPECT_TRUE(w.rms->foodFull);
}

// Hunger or thirst switched off, or nothing to quench: the item stays, uncounted.
TEST(FoodAndDrink, NothingToQuenchLeavesTheItem) {
  for (bool switchedOff : {false, true}) {
    Island w(2);
    DrinkItem* can = w.item<DrinkItem>("Pickup_Canteen");
    w.finish();
    w.frames(1);
    if (switchedOff) w.status->usePlayerThirst = false;
    else w.status->thirstPoints = 0;
    can->PickUpItem(w.player->id());
    w.frames(1);
    EXPECT_EQ(w.rms->totalCans_Used, 0);
    EXPECT_TRUE(w.engine->find("Pickup_Canteen"));
  }
}

TEST(Healing, NeverAboveTheMaximumAndNotForTheDead) {
  struct Case {
    float before, amount, after;
  } cases[] = {{50, 25, 75}, {90, 25, 100}, {0.5f, 25, 0.5f}, {0, 25, 0}};
  for (const Case& c : cases) {
    Island w(2);
    w.finish();
    w.status->hitPoints = c.before;
    w.status->heal(c.amount);
    EXPECT_FLOAT_EQ(w.status->hitPoints, c.after) << c.before;
  }
}

// The breaking sound's pitch lies between 0.95 and 1 times the time scale.
TEST(Breakable, PitchFollowsTheTimeScale) {
  for (float scale : {1.0f, 1e-7f}) {
    Island w(4);
    std::vector<BreakableObject*> trees;
    for (int i = 0; i < 20; ++i) trees.push_back(w.breakable("Tree_" + std::to_string(i)));
    w.finish();
    w.frames(1);
    w.input->selectWeap8Press = true;
    w.engine->setTimeScale(scale);
    for (BreakableObject* t : trees) {
      t->ApplyDamage(150);
      const float pitch = t->object().component<AudioSource>()->pitch;
      EXPECT_GE(pitch, 0.95f * scale) << scale;
      EXPECT_LE(pitch, scale) << scale;
      EXPECT_TRUE(t->broken);
    }
  }
}

// An object that is not a tree vanishes, needs its input from the scene, and gives no wood.
TEST(Breakable, OtherObjectsVanish) {
  Island w(4);
  BreakableObject* crate = w.breakable("Crate");
  MeshRenderer* mesh = w.add<MeshRenderer>(crate->object());
  BoxCollider* box = w.add<BoxCollider>(crate->object());
  w.finish();
  w.frames(1);
  w.input->selectWeap8Press = true;
  crate->ApplyDamage(200);
  EXPECT_FALSE(crate->broken) << "without an input mapping all damage is ignored";
  crate->ic = w.input;
  crate->ApplyDamage(200);
  EXPECT_TRUE(crate->broken);
  EXPECT_FALSE(mesh->enabled());
  EXPECT_FALSE(box->enabled());
  EXPECT_EQ(w.rms->totalWood_User, 0);
}

// The herb button waits for a player within 4 m; with no player to measure it never shows.
TEST(HealingHerbs, ButtonNeedsAMeasuredPlayer) {
  for (bool withPlayer : {false, true}) {
    Island w(22);
    SceneObject* button = w.object("HerbButton", nullptr, false);
    SceneObject* herb = w.object("HealingHerb");
    herb->setLocalPosition({3, 0, 0});
    auto* notifier = w.add<HealingHerbs_Notifier>(*herb);
    notifier->interactionButtons = button;
    notifier->gsh = w.gsh;
    if (withPlayer) notifier->fpsPlayer = w.player;
    w.finish();
    w.frames(2);
    EXPECT_EQ(button->activeSelf(), withPlayer);
  }
}

// The wolf (any collider below the root tagged "Controllable Wolf") brings the
// meat: the needs stop, completion trigger 8 is armed and the spot goes.
// The player walking in does nothing.
TEST(MeatDelivery, OnlyTheWolfDelivers) {
  for (bool wolf : {false, true}) {
    Island w(9);
    std::vector<ObjRef> triggers;
    for (int i = 0; i < 9; ++i) triggers.push_back(w.object("Trigger_" + std::to_string(i), nullptr, false));
    w.gsh->levelCompleteTrigger = triggers;
    SceneObject* spot = w.object("MeatDelivery");
    w.add<SphereCollider>(*spot)->isTrigger = true;
    auto* delivery = w.add<MeatCollected_Status>(*spot);
    delivery->fpsPlayer = w.status;
    delivery->gsh = w.gsh;
    SceneObject* body = w.object("Wolf");
    body->setTag(wolf ? "Controllable Wolf" : "Player");
    body->setLocalPosition({10, 0, 0});
    w.add<SphereCollider>(*w.object("Body", body));
    w.status->hungerInterval = 7;
    w.finish();
    w.frames(2);
    body->setLocalPosition({0, 0, 0});
    w.frames(2);
    EXPECT_EQ(triggers[8]->activeSelf(), wolf);
    EXPECT_EQ(w.status->hungerInterval, wolf ? 0 : 7);
    EXPECT_EQ(static_cast<bool>(w.engine->find("MeatDelivery")), !wolf);
  }
}

// After a weapon is taken the view stays on it for 2 s; then the next hint
// shows, the pick-up button goes and the item with it. The look pad and the
// move controls are left as staging put them.
TEST(Staging, WeaponRefreshLeavesTheControlsToTheCaller) {
  Island w(3);
  SceneObject* pad = w.object("TouchArea", nullptr, false);
  SceneObject* button = w.object("PickUp_Button");
  SceneObject* next = w.object("NextHint", w.object("NextItem"), false);
  SceneObject* item = w.object("Katana Pickup");
  auto* handler = w.add<NewPick_Up_Handler>(*w.object("PickUpArea", item));
  handler->touchArea = pad;
  handler->pickUp_Button = button;
  handler->nextHintArea = next;
  handler->ic = w.input;
  w.finish();
  w.frames(1);
  handler->objectDestroyed_RefreshEveryThing_New();
  EXPECT_TRUE(handler->lookAt_TheAbove_Thing);
  w.frames(119);
  EXPECT_TRUE(button->activeSelf());
  EXPECT_FALSE(next->activeSelf());
  w.frames(2);
  EXPECT_FALSE(button->activeSelf());
  EXPECT_TRUE(next->activeSelf());
  EXPECT_FALSE(pad->activeSelf());
  EXPECT_FALSE(w.engine->find("Katana Pickup"));
}
