// The weapon loadout: the guns lying in level 3 and the kit's pickups with
// their stored keys, the weapon-choice rig, the ammunition supply, the guns
// the inventory carries into later levels, and the distance label.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../campaign/campaign_fixture.h"
#include "campaign/objective_levels.h"
#include "controls/camera_kick.h"
#include "controls/input_control.h"
#include "gameplay/spawn_weapon_type_ammo.h"
#include "gameplay/total_distance_player_weapon.h"
#include "gameplay/weapons_camera_look_at_mover.h"
#include "platform/kit/use_action.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/kit/weapon_pickup.h"
#include "platform/kit/weapons.h"
#include "platform/physics.h"
#include "survival/new_pick_up_handler.h"
#include "platform/widgets.h"

namespace dw {
namespace {

// A gameplay controller with its objective list, the player with an
// inventory of nine slots (guns 2 to 7, the katana in 8), the objective
// markers and the completion triggers.
struct LoadoutWorld : testing::CampaignWorld {
  Objective_levels* objL = nullptr;
  SceneObject* player = nullptr;
  WeaponInventory* inventory = nullptr;
  // Indexed by weapon number, so places 0, 1 and 9 stay null and must not be used.
  std::vector<WeaponState*> slots = std::vector<WeaponState*>(10, nullptr);
  SceneObject* markers = nullptr;

  // The preference, the objective list and the slots are all in place before finish(), so scripts
  // find them when they start.
  LoadoutWorld(int level, bool campaign) : CampaignWorld(level, campaign) {
    engine->prefs().setInt("Selected_level", level);  // what the campaign controller reads
    objL = add<Objective_levels>(gsh->object());
    gsh->objL = objL;
    player = object("FPS Player");
    inventory = add<WeaponInventory>(*player);
    // The inventory uses the same numbering as slots: gun 6 is entry 6 in both.
    inventory->weaponOrder.resize(10);
    for (int s = 2; s <= 8; ++s) {
      slots[static_cast<size_t>(s)] = add<WeaponState>(*object("Weapon" + std::to_string(s), player));
      inventory->weaponOrder[static_cast<size_t>(s)] = slots[static_cast<size_t>(s)];
    }
    // The order of the children matters. The tests read the task marker as child 0 and the cave
    // marker as child 1.
    markers = object("Canvas_Objective");
    object("TaskMarker", markers);
    object("CaveMarker", markers);
    // The triggers start inactive; level 3 opens the one at index 2.
    for (int i = 0; i < 3; ++i) gsh->levelCompleteTrigger.push_back(object("Complete" + std::to_string(i), nullptr, false));
    gsh->weapons_RelatedControls = object("WeaponsControls", nullptr, false);
  }
  // With lying set, the gun also joins the controller's list of lying guns, from which the
  // unchosen ones are removed. Without it the pickup stands alone, like the katana or the radio.
  WeaponPickup* pickup(const std::string& name, int32_t number, bool active = true, bool lying = false) {
    SceneObject* o = object(name, nullptr, active);
    auto* p = add<WeaponPickup>(*o);
    p->weaponNumber = number;
    if (lying) gsh->weaponsPickable.push_back(o);
    return p;
  }
  int pref(const char* key) { return engine->prefs().getInt(key); }
  // Handles to the pickups' objects, to ask after them once they may be gone.
  static std::vector<ObjRef> objectsOf(const std::vector<WeaponPickup*>& ps) {
    std::vector<ObjRef> out;
    for (WeaponPickup* p : ps) out.push_back(p->gameObject());
    return out;
  }
  // An object may be marked destroyed while its handle still reaches it, or the handle may already
  // be empty. Both count, and the empty handle is tested first because the second test looks
  // through it.
  static bool gone(const ObjRef& o) { return !o || o->destroyed(); }
};

// Goes through the whole choice in level 3: the katana shows the guns, the first gun becomes
// primary, the second secondary, and the gun left over goes.
TEST(LyingGuns, TheKatanaShowsThemAndTheSecondGunRemovesTheRest) {
  LoadoutWorld w(3, true);
  WeaponPickup* katana = w.pickup("Pickup_Katana_rigidbody", 8);
  // These start inactive, so it is the katana that makes them appear. The SMG at index 2 is the
  // one never picked up.
  std::vector<WeaponPickup*> guns = {w.pickup("M4 PickUp", 6, false, true), w.pickup("Shotgun PickUp", 3, false, true),
                                     w.pickup("SMG PickUp", 4, false, true)};
  // Taken while all the guns exist. The plain pointers in guns must not be used for a gun that may
  // have been removed.
  const std::vector<ObjRef> lying = LoadoutWorld::objectsOf(guns);
  w.finish();
  w.frames(1);
  ASSERT_EQ(w.objL->currentObjective_Number, 0);

  katana->PickUpItem(w.player);
  EXPECT_TRUE(w.slots[8]->haveWeapon);
  EXPECT_EQ(w.inventory->currentWeapon, 8);
  EXPECT_FALSE(w.markers->child(0)->activeSelf());
  EXPECT_EQ(w.objL->currentObjective_Number, 1);
  EXPECT_EQ(w.pref("Primary_Weapon"), 0);  // the katana is not stored
  for (WeaponPickup* g : guns) EXPECT_TRUE(g->object().activeSelf());
  w.frames(1);

  guns[0]->PickUpItem(w.player);
  EXPECT_EQ(w.pref("Primary_Weapon"), 6);
  EXPECT_TRUE(w.slots[6]->haveWeapon);
  EXPECT_EQ(w.inventory->currentWeapon, 6);
  // One gun does not finish the choice: the objective stays at 1 and the other guns stay in place.
  w.frames(2);
  EXPECT_EQ(w.objL->currentObjective_Number, 1);
  EXPECT_FALSE(w.gone(lying[1]));

  guns[1]->PickUpItem(w.player);
  EXPECT_EQ(w.pref("Secondary_Weapon"), 3);
  w.frames(1);
  // This stored string marks the choice as finished. Outside the campaign it stays empty.
  EXPECT_EQ(w.engine->prefs().getString("once"), "true");
  EXPECT_TRUE(w.gone(lying[2]));
  w.frames(3);
  EXPECT_EQ(w.objL->currentObjective_Number, 2);  // once, by the remaining gun
}

TEST(LyingGuns, TheRadioLeavesTheChoiceToAGunAndOpensTheWayBack) {
  LoadoutWorld w(3, true);
  // The radio becomes live before the guns, so its per-frame step runs first.
  WeaponPickup* radio = w.pickup("Radio PickUp", 0);
  // There is no katana in this test to reveal the guns, so they are active from the beginning.
  std::vector<WeaponPickup*> guns = {w.pickup("M4 PickUp", 6, true, true), w.pickup("Shotgun PickUp", 3, true, true),
                                     w.pickup("Sniper PickUp", 7, true, true)};
  const std::vector<ObjRef> lying = LoadoutWorld::objectsOf(guns);
  w.finish();
  w.frames(1);
  guns[0]->PickUpItem(w.player);
  guns[1]->PickUpItem(w.player);
  w.frames(1);
  EXPECT_TRUE(w.gone(lying[2]));
  // The radio runs its step before the guns but must not finish the choice. The count of 1 shows
  // that it was finished, and only once.
  EXPECT_EQ(w.objL->currentObjective_Number, 1);
  w.frames(1);
  // The radio advances the objective by itself, and in level 3 it also opens the completion
  // trigger.
  radio->PickUpItem(w.player);
  EXPECT_FALSE(w.markers->child(1)->activeSelf());
  EXPECT_EQ(w.objL->currentObjective_Number, 2);
  EXPECT_TRUE(w.gsh->levelCompleteTrigger[2]->activeSelf());
}

// A gun can have a handler that has taken the controls away for a close look. Picking the gun up
// has to give them back, and the handler has to tidy up its button however it ends.
TEST(LyingGuns, AStagedGunGivesTheControlsBackAndItsButtonGoesWithIt) {
  LoadoutWorld w(3, true);
  // The touch area, the buttons and the camera kick start switched off, as they would be during
  // the staging, so that their return can be seen.
  SceneObject* pad = w.object("TouchArea", nullptr, false);
  SceneObject* buttons = w.object("Buttons_Layout", nullptr, false);
  SceneObject* pickUpButton = w.object("PickUp_Button");
  SceneObject* cam = w.object("Main Camera");
  // The kick is on a child of the camera, while the handler is given only the camera and has to
  // look below it.
  auto* kick = w.add<CameraKick>(*w.object("Camera", cam));
  kick->setEnabled(false);
  auto stage = [&](WeaponPickup* gun) {
    // The handler is on a child of the gun, so removing the gun removes the handler too.
    auto* h = w.add<NewPick_Up_Handler>(*w.object("PickUpArea", &gun->object()));
    h->touchArea = pad;
    h->movement_Buttons = buttons;
    h->movement_Joystick = w.object("Joystick_Layout", nullptr, false);
    h->pickUp_Button = pickUpButton;
    h->fpsCamera = cam;
    h->ic = w.add<InputControl>(*w.player);
  };
  std::vector<WeaponPickup*> guns = {w.pickup("M4 PickUp", 6, true, true), w.pickup("SMG PickUp", 4, true, true),
                                     w.pickup("Sniper PickUp", 7, true, true)};
  const std::vector<ObjRef> lying = LoadoutWorld::objectsOf(guns);
  // Only the first two guns are staged; the sniper rifle is an ordinary lying gun.
  stage(guns[0]);
  stage(guns[1]);
  w.finish();
  w.frames(1);
  guns[0]->PickUpItem(w.player);
  EXPECT_TRUE(pad->activeSelf());
  EXPECT_TRUE(buttons->activeSelf());
  EXPECT_TRUE(kick->enabled());
  // 60 frames are half of the 2 s. The 65 that follow make 125, past the 120 needed.
  w.frames(60);
  EXPECT_FALSE(w.gone(lying[0]));  // the staging removes it after 2 s
  w.frames(65);
  EXPECT_TRUE(w.gone(lying[0]));
  EXPECT_FALSE(pickUpButton->activeSelf());
  // The second gun's staging is cut short when the lying guns go.
  pickUpButton->setActive(true);
  guns[1]->PickUpItem(w.player);
  // Two frames are far fewer than the 120 of the staging, so the button must have been hidden by
  // the gun's removal and not by the timer.
  w.frames(2);
  EXPECT_TRUE(w.gone(lying[1]) && w.gone(lying[2]));
  EXPECT_FALSE(pickUpButton->activeSelf());
}

TEST(LyingGuns, TheRadioTakesTheStoredPrimaryGun) {
  LoadoutWorld w(5, true);
  // Stored before finish(), because the radio takes the number when it starts.
  w.engine->prefs().setInt("Primary_Weapon", 7);
  WeaponPickup* radio = w.pickup("Radio PickUp", 0);
  w.finish();
  w.frames(1);
  // The radio was built with number 0, so the 7 can only come from the stored primary gun.
  EXPECT_EQ(radio->weaponNumber, 7);
  radio->PickUpItem(w.player);
  EXPECT_FALSE(w.gsh->levelCompleteTrigger[2]->activeSelf());  // only level 3 goes back from here
}

// Picking up 2, 4 and 6 leaves 2 as primary and 6 as secondary in this mode's keys. The campaign's
// secondary key stays at 4, because it was already filled when gun 6 came.
TEST(EndlessPickups, TheFirstGunIsPrimaryAndEveryLaterOneOverwritesTheSecondary) {
  LoadoutWorld w(0, false);
  std::vector<WeaponPickup*> guns = {w.pickup("A", 2), w.pickup("B", 4), w.pickup("C", 6)};
  const std::vector<ObjRef> lying = LoadoutWorld::objectsOf(guns);
  w.finish();
  w.frames(1);
  guns[0]->PickUpItem(w.player);
  EXPECT_EQ(w.pref("Primary_Weapon_2"), 2);
  EXPECT_TRUE(w.gsh->primary_weaponSet);
  // The weapon controls wait for the second gun, since with one there is nothing to switch to.
  EXPECT_FALSE(w.gsh->weapons_RelatedControls->activeSelf());
  guns[1]->PickUpItem(w.player);
  EXPECT_EQ(w.pref("Secondary_Weapon_2"), 4);
  EXPECT_TRUE(w.gsh->weapons_RelatedControls->activeSelf());
  guns[2]->PickUpItem(w.player);
  EXPECT_EQ(w.pref("Primary_Weapon_2"), 2);
  EXPECT_EQ(w.pref("Secondary_Weapon_2"), 6);
  // The campaign keys are filled too, but only while they are 0.
  EXPECT_EQ(w.pref("Primary_Weapon"), 2);
  EXPECT_EQ(w.pref("Secondary_Weapon"), 4);
  // No choice to finish outside the campaign.
  w.frames(1);
  EXPECT_EQ(w.engine->prefs().getString("once"), "");
  for (int s : {2, 4, 6}) EXPECT_TRUE(w.slots[static_cast<size_t>(s)]->haveWeapon) << s;
}

TEST(Pickups, AmmunitionJoinsTheGunsSpareRoundsOnce) {
  LoadoutWorld w(0, false);
  auto* box = w.add<AmmoPickup>(*w.object("Ammo"));
  box->weaponNumber = 6;
  box->amount = 45;
  w.finish();
  w.frames(1);
  // Read after the first frame, so that whatever the gun sets up when it starts is part of the
  // base figure.
  const int32_t before = w.slots[6]->ammo;
  box->PickUpItem(w.player);
  // A second use in the same frame, before the box is gone, must add nothing: the total rises by
  // 45, not 90.
  box->PickUpItem(w.player);
  EXPECT_EQ(w.slots[6]->ammo, before + 45);
  w.frames(1);
  EXPECT_EQ(w.engine->find("Ammo").get(), nullptr);
}

TEST(Inventory, TheStoredGunsAreCarriedIntoLaterLevels) {
  // The numbers in held are in rising order, because the check below collects them by going
  // through the slots from 2 to 7.
  struct Case {
    bool campaign;
    const char *primaryKey, *secondaryKey;
    int primary, secondary;
    std::vector<int> held;
  } cases[] = {
      {true, "Primary_Weapon", "Secondary_Weapon", 6, 3, {3, 6}},
      {false, "Primary_Weapon_2", "Secondary_Weapon_2", 2, 7, {2, 7}},
      {true, "Primary_Weapon_2", "Secondary_Weapon_2", 2, 7, {}},  // the other mode's keys
      {true, "Primary_Weapon", "Secondary_Weapon", 9, 1, {}},      // no gun numbers
  };
  for (const Case& c : cases) {
    // Adds the key and the mode to a failure message, as two cases store the same numbers and
    // differ only in mode.
    SCOPED_TRACE(std::string(c.primaryKey) + " " + std::to_string(c.campaign));
    LoadoutWorld w(5, c.campaign);
    w.engine->prefs().setInt(c.primaryKey, c.primary);
    w.engine->prefs().setInt(c.secondaryKey, c.secondary);
    // The katana is owned from the start. The carried guns must join it without taking its place
    // in the hand.
    w.slots[8]->haveWeapon = true;
    w.finish();
    w.frames(1);
    std::vector<int> held;
    for (int s = 2; s <= 7; ++s)
      if (w.slots[static_cast<size_t>(s)]->haveWeapon) held.push_back(s);
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(w.inventory->currentWeapon, 8);  // the katana stays in hand
  }
}

// The rig in front of a row of five guns, each with a tagged trigger.
struct RigWorld : LoadoutWorld {
  WeaponsCamera_LookAtMover* rig = nullptr;
  std::vector<SceneObject*> guns;
  SceneObject* lying = nullptr;
  CameraKick* kick = nullptr;

  RigWorld() : LoadoutWorld(3, true) {
    // The rig is built inactive, so it does not begin until start() has let the rest of the world
    // run for a frame.
    SceneObject* r = object("Weapons Camera", nullptr, false);
    rig = add<WeaponsCamera_LookAtMover>(*r);
    rig->gsh = gsh;
    using R = WeaponsCamera_LookAtMover;
    // Pairs each name with the field it fills, so one loop can make all the screen objects. They
    // are inactive, and any that is active later was switched on by a script.
    const std::pair<const char*, ObjRef R::*> hud[] = {
        {"left_button", &R::left_button},   {"rightButton", &R::rightButton},
        {"control_buttons", &R::control_buttons}, {"pickUp_button", &R::pickUp_button},
        {"touchArea", &R::touchArea},       {"movement_Buttons", &R::movement_Buttons},
        {"movement_Joystick", &R::movement_Joystick}, {"pickUpRadio", &R::pickUpRadio}};
    for (auto& [name, field] : hud) rig->*field = object(name, nullptr, false);
    // The rig also changes whether this button can be pressed, so the object needs a real button
    // on it.
    add<Button>(*rig->pickUp_button);
    rig->pickUp_Type = add<Text>(*object("PickUpType"));
    SceneObject* cam = object("Main Camera");
    kick = add<CameraKick>(*object("Camera", cam));
    kick->setEnabled(false);
    rig->fpsCamera = cam;
    rig->ic = add<InputControl>(*player);
    // This list and tags run side by side: entry i of one belongs to entry i of the other. A gun
    // added to one has to be added to the other at the same place.
    ObjRef WeaponsCamera_LookAtMover::*fields[] = {&WeaponsCamera_LookAtMover::shortGun,
                                                     &WeaponsCamera_LookAtMover::sniper, &WeaponsCamera_LookAtMover::m4,
                                                     &WeaponsCamera_LookAtMover::m1911, &WeaponsCamera_LookAtMover::smg};
    const char* tags[] = {"Shortgun", "Sniper", "M4", "M1911", "SMG"};
    for (int i = 0; i < 5; ++i) {
      SceneObject* g = object(std::string(tags[i]) + " Row");
      g->setTag(tags[i]);
      add<BoxCollider>(*g)->isTrigger = true;
      rig->*fields[i] = g;
      guns.push_back(g);
    }
    // Stands for the guns on the ground, which have to go once the choice at the rig is finished.
    lying = object("Lying M4", nullptr, false);
    gsh->weaponsPickable.push_back(lying);
    rig->camera_transformHelpers.push_back(object("Helper"));
  }
  // Hands the rig the trigger of the gun with this tag, without moving anything. The list holds
  // plain pointers, so after a pick call this only before the frame that removes the picked gun.
  void enter(const char* tag) {
    for (SceneObject* g : guns)
      if (g->compareTag(tag)) rig->onTriggerEnter(*g->component<BoxCollider>());
  }
  // The rig is switched on last, after a frame in which the other objects have started.
  void start() {
    finish();
    frames(1);
    rig->object().setActive(true);
  }
};

TEST(WeaponChoiceRig, EachGunSetsTheSlideButtonsAndStopsTheRig) {
  // The two ends of the row leave one way open: the shotgun only left, the M1911 only right. The
  // guns between them allow both.
  struct Case {
    const char* tag;
    bool left, right;
  } cases[] = {{"Shortgun", true, false}, {"Sniper", true, true}, {"SMG", true, true},
               {"M4", true, true},        {"M1911", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    RigWorld w;
    w.start();
    EXPECT_TRUE(w.rig->control_buttons->activeSelf());
    // Sets a slide going first, so that the stop at the gun is a real change.
    w.rig->leftButton_Function();
    w.rig->moving = true;
    w.enter(c.tag);
    EXPECT_EQ(w.rig->left_button->activeSelf(), c.left);
    EXPECT_EQ(w.rig->rightButton->activeSelf(), c.right);
    EXPECT_FALSE(w.rig->leftButton_Pressed || w.rig->RightButton_Pressed || w.rig->moving);
    EXPECT_EQ(w.rig->pickUp_Type->text(), c.tag);
    EXPECT_TRUE(w.rig->pickUp_button->activeSelf());
  }
  RigWorld other;
  other.start();
  other.rig->leftButton_Function();
  // The gun loses its own tag, so the rig meets a trigger it does not know. The slide must go on
  // as if nothing had been touched.
  other.guns[0]->setTag("Untagged");
  other.enter("Untagged");
  EXPECT_TRUE(other.rig->leftButton_Pressed);  // any other tag: nothing
}

TEST(WeaponChoiceRig, SlidesAtItsSpeedWhileAButtonIsSet) {
  RigWorld w;
  // At 3 units a second, 60 frames to the right reach x = 3 and 30 frames back reach 1.5. The
  // tolerance of 0.06 is slightly more than the 0.05 travelled in one frame.
  w.rig->smoothOut_Value = 3;
  w.start();
  w.rig->rightButton_Function();
  EXPECT_FALSE(w.rig->pickUp_button->activeSelf());
  w.frames(60);
  EXPECT_NEAR(w.rig->object().position().x, 3, 0.06);
  w.rig->leftButton_Function();
  w.frames(30);
  EXPECT_NEAR(w.rig->object().position().x, 1.5, 0.06);
}

// After a pick the rig slides on to the next gun. The M1911 is the end of the row where only right
// is open, so it alone goes right.
TEST(WeaponChoiceRig, TheFirstPickIsPrimaryAndTheM1911SlidesRight) {
  struct Case {
    const char* tag;
    int number;
    bool slidesRight;
  } cases[] = {{"M1911", 2, true}, {"Shortgun", 3, false}, {"SMG", 4, false}, {"M4", 6, false}, {"Sniper", 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    RigWorld w;
    w.start();
    w.enter(c.tag);
    w.rig->pickUpButton_Event();
    EXPECT_EQ(w.pref("Primary_Weapon"), c.number);
    EXPECT_EQ(w.rig->RightButton_Pressed, c.slidesRight);
    EXPECT_EQ(w.rig->leftButton_Pressed, !c.slidesRight);
    w.frames(1);
    EXPECT_EQ(w.engine->find(std::string(c.tag) + " Row").get(), nullptr);
    // One pick does not finish the choice, so the rig is still waiting for the second.
    EXPECT_FALSE(w.rig->once);
  }
}

// Runs once for each kind of movement control, because the end of the choice has to bring back the
// one the player uses.
TEST(WeaponChoiceRig, TheSecondPickFinishesTheChoiceAtTheNextFrame) {
  for (bool joystick : {false, true}) {
    RigWorld w;
    w.start();
    w.rig->ic->using_joyStick = joystick;
    // No frame runs between these picks. The rig finishes the choice in its own step, so all three
    // are made before it can react.
    w.enter("M1911");
    w.rig->pickUpButton_Event();
    w.enter("SMG");
    w.rig->pickUpButton_Event();
    EXPECT_EQ(w.pref("Secondary_Weapon"), 4);
    // A third pick before the rig's next step takes the gun but stores nothing.
    w.enter("M4");
    w.rig->pickUpButton_Event();
    EXPECT_EQ(w.pref("Primary_Weapon"), 2);
    EXPECT_EQ(w.pref("Secondary_Weapon"), 4);
    // Both guns are stored already, but the objective moves only with the rig's next step.
    EXPECT_EQ(w.objL->currentObjective_Number, 0);
    // The rig is gone after its step; its HUD stays.
    const struct {
      ObjRef touchArea, control_buttons, pickUpRadio, movement_Joystick, movement_Buttons;
    } hud{w.rig->touchArea, w.rig->control_buttons, w.rig->pickUpRadio, w.rig->movement_Joystick,
          w.rig->movement_Buttons};
    // The handle is taken while the rig exists. After the frame w.rig must not be used, and the
    // empty handle is the proof that it is gone.
    const ObjRef rigObject = w.rig->gameObject();
    w.frames(1);
    EXPECT_FALSE(rigObject);
    EXPECT_EQ(w.objL->currentObjective_Number, 1);
    EXPECT_TRUE(w.kick->enabled());
    EXPECT_TRUE(hud.touchArea->activeSelf());
    EXPECT_FALSE(hud.control_buttons->activeSelf());
    EXPECT_TRUE(hud.pickUpRadio->activeSelf());
    EXPECT_EQ(hud.movement_Joystick->activeSelf(), joystick);
    EXPECT_EQ(hud.movement_Buttons->activeSelf(), !joystick);
    // Two frames more for the helper and the lying gun to go. The objective must not move again in
    // that time.
    w.frames(2);
    EXPECT_EQ(w.engine->find("Helper").get(), nullptr);
    EXPECT_TRUE(w.gsh->weaponsPickable[0].get() == nullptr);
    EXPECT_EQ(w.objL->currentObjective_Number, 1);
  }
}

TEST(WeaponChoiceRig, AUsableCaseSwitchesTheRigOnOnce) {
  RigWorld w;
  SceneObject* box = w.object("Weapon Case");
  auto* usable = w.add<UsableSwitch>(*box);
  usable->target = &w.rig->object();
  // Calls finish() and not start(), because here it is the case that has to switch the rig on.
  w.finish();
  w.frames(1);
  usable->PickUpItem(w.player);
  EXPECT_TRUE(w.rig->object().activeSelf());
  EXPECT_TRUE(w.rig->control_buttons->activeSelf());
  EXPECT_FALSE(box->activeSelf());
}

TEST(WeaponChoiceRig, TheTriggerChildShowsThePickUpButton) {
  RigWorld w;
  // The detector gets no reference to the rig; being its child is the only link between them.
  SceneObject* detector = w.object("Detector", &w.rig->object());
  auto* d = w.add<GunTriggerDetector>(*detector);
  w.start();
  w.rig->leftButton_Function();
  d->onTriggerEnter(*w.guns[0]->component<BoxCollider>());
  EXPECT_TRUE(w.rig->pickUp_button->activeSelf());
  w.rig->disablePick_upButton();
  // The button is blocked here, not hidden: what changes is whether it can be pressed.
  EXPECT_FALSE(w.rig->pickUp_button->getComponent<Button>()->interactable);
}

// The ammunition supply with six templates named by their gun, two spawn
// points, three drop points and the player's guns 2 to 7.
struct AmmoWorld : LoadoutWorld {
  Spawn_WeaponType_Ammo* supply = nullptr;
  AmmoWorld(int level, bool campaign) : LoadoutWorld(level, campaign) {
    // The parent is inactive, so the templates below it stay out of play while their copies can be
    // live.
    SceneObject* t = object("(templates)", nullptr, false);
    supply = add<Spawn_WeaponType_Ammo>(*object("AmmoSpawner"));
    // Disabled at first, so that each test chooses the moment when the supply begins.
    supply->setEnabled(false);
    supply->gsh = gsh;
    // The order is mixed on purpose of the lookup: the place in the list is not the gun's number.
    // Entry 2 is the ammunition of gun 5, and entry 5 that of gun 6.
    for (int gun : {4, 7, 5, 3, 2, 6}) supply->weaponAmmo.push_back(object("Ammo" + std::to_string(gun), t));
    // The spawn points differ in x and the drop points in z, so the position in a copy's label
    // tells which point was used.
    SceneObject* p = object("PrimarySpawn");
    p->setLocalPosition({1, 0, 0});
    SceneObject* s = object("SecondarySpawn");
    s->setLocalPosition({2, 0, 0});
    supply->primaryAmmo_spawn = p;
    supply->secondaryAmmo_spawn = s;
    for (int i = 0; i < 3; ++i) {
      SceneObject* d = object("Drop" + std::to_string(i));
      d->setLocalPosition({0, 0, 10.0f * static_cast<float>(i + 1)});
      supply->ammoSpawnArray.push_back(d);
    }
    // Gun 2 is entry 0 here, unlike in slots, so the index is the gun's number less 2.
    for (int g = 2; g <= 7; ++g) supply->weapons.push_back(slots[static_cast<size_t>(g)]);
  }
  // The copies in creation order, as "name@x,z".
  std::vector<std::string> copies() const {
    // The last 7 characters, "(Clone)", are cut off and the position is reduced to whole numbers.
    // A copy of Ammo6 at (1, 0, 0) reads "Ammo6@1,0".
    std::vector<std::string> out;
    for (SceneObject* o : engine->allObjects())
      if (o->name().ends_with("(Clone)") && !o->destroyed())
        out.push_back(o->name().substr(0, o->name().size() - 7) + "@" + std::to_string(int(o->position().x)) + "," +
                      std::to_string(int(o->position().z)));
    return out;
  }
};

TEST(AmmunitionSupply, PlacesTheAmmunitionOfBothGunsByTheirNumbers) {
  struct Case {
    bool campaign;
    int primary, secondary;
    std::vector<std::string> expected;
  } cases[] = {
      {true, 2, 7, {"Ammo2@1,0", "Ammo7@2,0"}},
      {true, 5, 3, {"Ammo5@1,0", "Ammo3@2,0"}},
      {false, 4, 6, {"Ammo4@1,0", "Ammo6@2,0"}},
      {true, 0, 6, {"Ammo6@2,0"}},
      {true, 1, 8, {}},
      {false, 9, 0, {}},
  };
  // A number outside 2 to 7 places nothing, and each gun is judged alone: 0 and 6 give only the
  // secondary's ammunition, 1 and 8 give none.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.primary) + "/" + std::to_string(c.secondary));
    AmmoWorld w(33, c.campaign);
    // The other mode's keys hold something else: only this mode's are read.
    w.engine->prefs().setInt(c.campaign ? "Primary_Weapon" : "Primary_Weapon_2", c.primary);
    w.engine->prefs().setInt(c.campaign ? "Secondary_Weapon" : "Secondary_Weapon_2", c.secondary);
    // A valid number in the other mode's key. If it were read by mistake, ammunition for gun 3
    // would show up in the wrong place.
    w.engine->prefs().setInt(c.campaign ? "Primary_Weapon_2" : "Primary_Weapon", 3);
    w.finish();
    w.frames(1);
    EXPECT_TRUE(w.copies().empty());  // nothing until it is enabled
    w.supply->setEnabled(true);
    w.frames(1);
    EXPECT_EQ(w.copies(), c.expected);
    // The number is kept as it was stored, even when no ammunition belongs to it.
    EXPECT_EQ(w.supply->primaryAmmo, c.primary);
    // Switching off and on again must not place a second set.
    w.supply->setEnabled(false);
    w.supply->setEnabled(true);
    w.frames(1);
    EXPECT_EQ(w.copies(), c.expected);  // its work is done once
  }
}

TEST(AmmunitionSupply, Level27EmptiesBothGunsWhileTheirAmmunitionLies) {
  // Level 33 is the comparison: the same guns and ammunition, but the guns keep their rounds.
  for (int level : {27, 33}) {
    AmmoWorld w(level, true);
    w.engine->prefs().setInt("Primary_Weapon", 6);
    w.engine->prefs().setInt("Secondary_Weapon", 3);
    // Enabled before finish(), so the work is done within the first frame.
    w.supply->setEnabled(true);
    w.finish();
    w.frames(1);
    EXPECT_EQ(w.copies(), (std::vector<std::string>{"Ammo6@1,0", "Ammo3@2,0"}));
    const bool empty = level == 27;
    for (int g : {6, 3}) {
      // Compares two truths, so one line checks for zero in level 27 and for anything but zero in
      // level 33.
      EXPECT_EQ(w.slots[static_cast<size_t>(g)]->ammo == 0, empty) << level;
      EXPECT_EQ(w.slots[static_cast<size_t>(g)]->bulletsLeft == 0, empty) << level;
    }
    EXPECT_GT(w.slots[4]->bulletsLeft, 0);  // other guns keep theirs
  }
}

TEST(AmmunitionSupply, TheHuntingModeDropsAllSixKindsAtSevenSecondsThenEverySeventy) {
  AmmoWorld w(0, false);
  w.engine->prefs().setInt("huntingMode", 1);
  w.supply->setEnabled(true);
  w.finish();
  auto dropped = [&] { return w.copies().size(); };
  w.frames(1);
  // Read after the first frame, so the times below count from when the supply has started.
  const double start = w.engine->time();
  std::vector<double> drops;
  size_t last = 0;
  while (w.engine->time() < start + 150) {
    w.frames(1);
    // last is the number of copies already seen, so anything above it fell in this frame. It has
    // to be a full set of six at once.
    if (dropped() != last) {
      ASSERT_EQ(dropped() - last, 6u);
      drops.push_back(w.engine->time() - start);
      // One drop point; the kinds in the order 2, 3, 4, 5, 6, 7.
      const std::vector<std::string> all = w.copies();
      std::vector<std::string> batch(all.begin() + static_cast<long>(last), all.end());
      // The position of the first copy is used for the whole set, which proves that all six fell
      // at one point.
      const std::string at = batch[0].substr(batch[0].find('@'));
      EXPECT_TRUE(at == "@0,10" || at == "@0,20" || at == "@0,30") << at;
      const char* order[] = {"Ammo2", "Ammo3", "Ammo4", "Ammo5", "Ammo6", "Ammo7"};
      for (size_t i = 0; i < 6; ++i) EXPECT_EQ(batch[i], order[i] + at);
      last = dropped();
    }
  }
  // Drops come at 7, 77 and 147 s; a fourth would be at 217 s, outside the 150 s watched. The
  // tolerance of 0.02 is a little more than one frame, about 0.017 s.
  ASSERT_EQ(drops.size(), 3u);
  EXPECT_NEAR(drops[0], 7, 0.02);
  EXPECT_NEAR(drops[1], 77, 0.02);
  EXPECT_NEAR(drops[2], 147, 0.02);
}

TEST(AmmunitionSupply, TheDropPointsAreChosenAmongTheFirstThree) {
  std::set<std::string> points;
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    AmmoWorld w(0, false);
    // A fourth point that must not be chosen. It is at the origin, so a drop there would add
    // "@0,0" to the set.
    w.supply->ammoSpawnArray.push_back(w.object("Drop3"));
    // Fixed seeds make the choices the same on each run, and thirty of them are enough to reach
    // all three points.
    w.engine->seed(seed);
    w.finish();
    w.frames(1);
    // Called directly while the supply is disabled, so the first copy comes from this call and not
    // from a timer.
    w.supply->SpawnAmmoRandomnly();
    const std::string first = w.copies().front();
    points.insert(first.substr(first.find('@')));
  }
  EXPECT_EQ(points, (std::set<std::string>{"@0,10", "@0,20", "@0,30"}));
}

TEST(AmmunitionSupply, TheSceneCanLayEntryFiveAtEveryDropPoint) {
  AmmoWorld w(0, false);
  w.finish();
  w.frames(1);
  w.supply->spawn_Ammo_Array_Function_Hunting_Mode_Only();
  // Ammo6 is expected because it is at index 5 of the mixed template list, not because of the
  // gun's number.
  EXPECT_EQ(w.copies(), (std::vector<std::string>{"Ammo6@0,10", "Ammo6@0,20", "Ammo6@0,30"}));
}

TEST(DistanceLabel, ShowsWholeMetresToThePlayer) {
  struct Case {
    Vec3 player;
    const char* text;
  } cases[] = {{{0, 0, 12.4f}, "12 M"}, {{0, 0, 12.5f}, "13 M"}, {{0, 0, 0}, "0 M"}, {{3, 0, 4}, "5 M"}};
  // The marker is at the origin, so the player's position gives the distance: (3, 0, 4) is 5 m
  // away. Halves round up, so 12.5 becomes 13 while 12.4 stays 12.
  for (const Case& c : cases) {
    LoadoutWorld w(3, true);
    SceneObject* o = w.object("Marker");
    auto* label = w.add<Total_Distance_Player_Weapon>(*o);
    label->fps_player = w.player;
    label->text_mesh = w.add<TextMesh>(*w.object("Text"));
    w.player->setLocalPosition(c.player);
    w.finish();
    w.frames(1);
    EXPECT_EQ(label->text_mesh->text(), c.text);
  }
}

}  // namespace
}  // namespace dw
