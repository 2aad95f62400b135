// The kit's pickups for weapons and their ammunition, used through the
// player's use action ("PickUpItem"; the object is tagged "Usable" and has a
// collider the view can rest on).
//
// WeaponPickup hands its weapon (slot `weaponNumber` of the player's weapon
// inventory) to the player with `ammo` spare rounds, takes it in hand and
// removes itself, or, with the pickup staging (NewPick_Up_Handler) on its
// first child, leaves the removal to the staging and gives the player's
// look pad, move controls and camera kick back. It carries the game's
// loadout rules:
// - in the campaign scene it takes the objective list from "Objective Check
//   Mark" (the gameplay controller's list when that object has none); "Radio
//   PickUp" takes the stored "Primary_Weapon" as its number;
// - a pick (except the katana's, "Pickup_Katana_rigidbody") stores its number
//   under "Primary_Weapon" if that is 0, else under "Secondary_Weapon" if that
//   is 0;
// - the katana hides marker 0 of "Canvas_Objective" and shows the lying guns
//   (showPick_Weapons); the radio hides marker 1, advances the objective and
//   opens the level's completion trigger in level 3;
// - in the endless modes the first gun fills "Primary_Weapon_2" (and sets the
//   controller's primary_weaponSet), every later one "Secondary_Weapon_2"
//   (and shows the weapon controls);
// - every frame in the campaign, once both campaign keys hold a gun and the
//   stored "once" is not "true", the first pickup to see it stores "true";
//   a lying gun also removes the other lying guns, advances the objective and
//   hides marker 0. The katana and the radio leave that step to a lying gun
//   while one is still there, so the lying guns always go.
//
// AmmoPickup adds `amount` spare rounds to the player's gun `weaponNumber`
// and removes itself.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class NewPick_Up_Handler;
class Objective_levels;
class WeaponState;

class WeaponPickup : public Component {
 public:
  int32_t weaponNumber = 0;
  int32_t ammo = 0;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<Objective_levels> objL;

  static void reflect(TypeBuilder<WeaponPickup>& b);
  void start() override;
  void update() override;
  void onDestroy() override;

  void PickUpItem(ObjRef user);

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  bool isKatana() const { return object().name() == "Pickup_Katana_rigidbody"; }
  bool isRadio() const { return object().name() == "Radio PickUp"; }
  bool campaign() const;
  void advanceObjective();
  void hideMarker(int index);
  bool lyingGunsLeft() const;
  NewPick_Up_Handler* staging() const;
  bool handOverToStaging();
  bool taken_ = false;
  ObjRef stagedButton_;  // the staging's pick-up button, once handed over
  double stagedAt_ = 0;
};

class AmmoPickup : public Component {
 public:
  int32_t weaponNumber = 0;
  int32_t amount = 30;

  static void reflect(TypeBuilder<AmmoPickup>& b);
  void PickUpItem(ObjRef user);
};

// The player's gun in slot `weaponNumber` of the inventory on `player` (or
// its ancestors), or missing.
Ref<WeaponState> playerWeapon(const SceneObject& player, int32_t weaponNumber);

}  // namespace dw
