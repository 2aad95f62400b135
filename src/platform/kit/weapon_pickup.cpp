/*
 * Gives the player the weapon or the rounds of an item he uses, and keeps the stored loadout and
 * the scene's objective in step with it. start() resolves the scene references; PickUpItem() then
 * acts at most once per weapon pickup, guarded by taken_, and either destroys the object or leaves
 * that to the staging. Until it is taken, a pickup's update() polls the stored keys, so a full
 * loadout is noticed by a pickup that was not used. The pickups coordinate through those stored
 * values and the controller's list of lying guns.
 */
#include "platform/kit/weapon_pickup.h"

#include "campaign/objective_levels.h"
#include "controls/camera_kick.h"
#include "controls/input_control.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/kit/weapons.h"
#include "platform/prefs.h"
#include "survival/new_pick_up_handler.h"

namespace dw {

namespace {

constexpr int kLoadoutLevel = 3;
constexpr double kStagingHandBack = 2;  // the staging removes a taken item after 2 s

PrefStore& prefs() { return engine().prefs(); }

// Stores the number in the first of the two keys that is still 0.
void storeFirstFree(const char* first, const char* second, int32_t number) {
  // 0 means free. With 4 and 0 stored, picking 6 writes 6 to the second key; with 4 and 6 stored,
  // nothing changes.
  if (prefs().getInt(first) == 0)
    prefs().setInt(first, number);
  else if (prefs().getInt(second) == 0)
    prefs().setInt(second, number);
}

}  // namespace

Ref<WeaponState> playerWeapon(const SceneObject& player, int32_t weaponNumber) {
  Ref<WeaponInventory> inv = player.getComponentInParent<WeaponInventory>();
  // A list of 8 entries accepts 0 to 7; other numbers give an empty reference, which the callers
  // test for.
  if (!inv || weaponNumber < 0 || static_cast<size_t>(weaponNumber) >= inv->weaponOrder.size()) return {};
  return inv->weaponOrder[static_cast<size_t>(weaponNumber)];
}

void WeaponPickup::reflect(TypeBuilder<WeaponPickup>& b) {
  DW_FIELD(b, WeaponPickup, weaponNumber);
  DW_FIELD(b, WeaponPickup, ammo);
  DW_FIELD(b, WeaponPickup, gsh);
  DW_FIELD(b, WeaponPickup, objL);
  DW_OP(b, WeaponPickup, PickUpItem);
}
DW_REGISTER(WeaponPickup);

// Also false when there is no controller, so code meant for the endless modes has to test gsh as
// well.
bool WeaponPickup::campaign() const {
  const Gameplay_Script_Handler* g = gsh.get();
  return g && g->campaign_system;
}

void WeaponPickup::start() {
  // campaign() reads gsh, so the controller is looked up before that test.
  if (SceneObject* hub = engine().find("Gameplay_Script").get()) gsh = hub->getComponent<Gameplay_Script_Handler>();
  if (!campaign()) return;
  if (SceneObject* list = engine().find("Objective Check Mark").get()) objL = list->getComponent<Objective_levels>();
  if (!objL) step("objL", [&] { objL = gsh->objL; });
  // Read once: a primary gun stored later in the scene does not change the radio's number.
  if (isRadio()) weaponNumber = prefs().getInt("Primary_Weapon");
}

void WeaponPickup::advanceObjective() {
  step("objective", [&] {
    objL->advance();
  });
}

void WeaponPickup::hideMarker(int index) {
  step("Canvas_Objective", [&] { engine().find("Canvas_Objective")->child(index)->setActive(false); });
}

// Empty references, destroyed objects and this pickup itself are passed over. An object without a
// WeaponPickup counts as still lying, since nothing shows that it was taken.
bool WeaponPickup::lyingGunsLeft() const {
  const Gameplay_Script_Handler* g = gsh.get();
  if (!g) return false;
  for (const ObjRef& gun : g->weaponsPickable) {
    const SceneObject* o = gun.get();
    if (!o || o->destroyed() || o == &object()) continue;
    const WeaponPickup* p = o->component<WeaponPickup>();
    if (!p || !p->taken_) return true;
  }
  return false;
}

NewPick_Up_Handler* WeaponPickup::staging() const {
  SceneObject* area = object().child(0).get();
  return area ? area->component<NewPick_Up_Handler>() : nullptr;
}

// With the pickup staging on the first child: the view stays on the item,
// which goes 2 s later; the look pad, the move controls and the camera kick
// are the weapon pickup's to give back, at once.
bool WeaponPickup::handOverToStaging() {
  NewPick_Up_Handler* staging = this->staging();
  if (!staging) return false;
  // Button and time are noted before the staging is called, for onDestroy() to tell whether the
  // staging was still running.
  stagedButton_ = staging->pickUp_Button;
  stagedAt_ = engine().time();
  staging->objectDestroyed_RefreshEveryThing_New();
  step("touchArea", [&] { staging->touchArea->setActive(true); });
  // Stays false if the next step does not reach its assignment; the movement buttons are then the
  // ones switched on.
  bool joystick = false;
  step("ic", [&] { joystick = staging->ic->using_joyStick; });
  step("move controls", [&] { (joystick ? staging->movement_Joystick : staging->movement_Buttons)->setActive(true); });
  step("CameraKick", [&] { staging->fpsCamera->child(0)->getComponent<CameraKick>()->setEnabled(true); });
  return true;
}

void WeaponPickup::PickUpItem(ObjRef user) {
  if (taken_) return;
  // Set first, so a second use while the staging still shows the item gives nothing, and
  // lyingGunsLeft() on other pickups skips this one although its object still exists.
  taken_ = true;
  // The kit's part: the weapon goes to the player, in hand.
  if (SceneObject* player = user.get()) {
    if (WeaponState* w = playerWeapon(*player, weaponNumber).get()) {
      // Has to come before selectWeapon(), which refuses a slot whose weapon the player does not
      // have.
      w->haveWeapon = true;
      w->ammo += ammo;
    }
    if (WeaponInventory* inv = player->getComponentInParent<WeaponInventory>().get()) inv->selectWeapon(weaponNumber);
  }

  if (!isKatana()) storeFirstFree("Primary_Weapon", "Secondary_Weapon", weaponNumber);
  if (isKatana()) {
    hideMarker(0);
    step("gsh", [&] { gsh->showPick_Weapons(); });
  } else if (isRadio()) {
    hideMarker(1);
    advanceObjective();
    step("gsh", [&] {
      if (gsh->selectedLevel_Prefs == kLoadoutLevel) gsh->return_back_cave(kLoadoutLevel - 1);
    });
  }
  if (gsh && !gsh->campaign_system && !isKatana()) {
    // The flag sits on the shared controller, so the order counts across pickups: taking 5, then
    // 3, then 6 leaves 5 as primary and 6 as secondary.
    if (!gsh->primary_weaponSet) {
      prefs().setInt("Primary_Weapon_2", weaponNumber);
      gsh->primary_weaponSet = true;
    } else {
      prefs().setInt("Secondary_Weapon_2", weaponNumber);
      step("weapons_RelatedControls", [&] { gsh->weapons_RelatedControls->setActive(true); });
    }
  }
  if (!handOverToStaging()) engine().destroy(object().ref());
}

// Taken and removed before its staging was over (the lying guns go when the
// second is chosen): the pick-up button goes with it.
void WeaponPickup::onDestroy() {
  SceneObject* button = stagedButton_.get();
  // Staged at 10 s, a removal at 11 s hides the button, while one at 12 s or later leaves it as it
  // is.
  if (button && engine().time() < stagedAt_ + kStagingHandBack) button->setActive(false);
}

void WeaponPickup::update() {
  if (taken_ || !campaign()) return;
  if (prefs().getInt("Primary_Weapon") < 1 || prefs().getInt("Secondary_Weapon") < 1) return;
  if (prefs().getString("once") == "true") return;
  const bool gun = !isKatana() && !isRadio();
  if (!gun && lyingGunsLeft()) return;
  // Written before the work below, so a pickup updated later in the same frame returns above and
  // the objective advances once.
  prefs().setString("once", "true");
  if (!gun) return;
  step("gsh", [&] { gsh->destory_Weapons(); });
  advanceObjective();
  hideMarker(0);
}

void AmmoPickup::reflect(TypeBuilder<AmmoPickup>& b) {
  DW_FIELD(b, AmmoPickup, weaponNumber);
  DW_FIELD(b, AmmoPickup, amount);
  DW_OP(b, AmmoPickup, PickUpItem);
}
DW_REGISTER(AmmoPickup);

void AmmoPickup::PickUpItem(ObjRef user) {
  // A second use before the object is really gone adds no rounds.
  if (object().destroyed()) return;
  if (SceneObject* player = user.get())
    if (WeaponState* w = playerWeapon(*player, weaponNumber).get()) w->ammo += amount;
  // The item goes even when no weapon was found to take the rounds.
  engine().destroy(object().ref());
}

}  // namespace dw
