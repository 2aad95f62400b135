// The kit's weapon: one object per weapon below the player's weapon
// inventory, active while it is the weapon in hand.
//
// While the input mapping's `fireHold` is set, the weapon fires every
// `fireRate` seconds (semi-automatic: once per pull): a ray from the view
// (the inventory's `cameraObj`) along its forward, up to `range`, against
// `bulletMask` (solid colliders only); the nearest object hit, or its nearest
// ancestor that answers it, takes `damage` through `ApplyDamage`. A gun uses
// one round from `bulletsLeft` per shot; an empty gun with spare `ammo`
// reloads instead. A melee weapon (`meleeWeapon`) needs no ammunition.
// `shootStartTime` is the game time of the first shot of the current burst;
// `silentShots` marks a weapon others cannot hear.
//
// Reload (the input's `reloadPress`, or an empty clip): after `reloadTime`
// the clip is filled from `ammo`. Putting the weapon away cancels it.
// "Fire Mode" (or the d-pad up) switches between automatic and
// semi-automatic. Each shot also plays the camera kick's clip with
// `kickPitch` as its pitch amount (negative tilts the view up).
#pragma once

#include <limits>

#include "platform/runtime.h"

namespace dw {

class WeaponInventory;

class WeaponState : public Component {
 public:
  bool haveWeapon = false;  // the weapon is in the player's weapon list
  bool meleeWeapon = false;
  float damage = 20;
  float range = 100;
  float fireRate = 0.15f;
  bool semiAuto = false;
  int32_t bulletsPerClip = 30;
  int32_t bulletsLeft = 30;
  int32_t ammo = 90;
  float reloadTime = 1.5f;
  bool silentShots = false;
  float kickPitch = -0.5f;
  int32_t bulletMask = ~((1 << 2) | (1 << 11));  // not "ignore raycast" (2), not the player (11)
  float shootStartTime = -1000;
  bool reloading = false;
  int32_t shotsFired = 0;

  static void reflect(TypeBuilder<WeaponState>& b);
  void start() override;
  void update() override;
  void onDisable() override;

  // Fires one shot now (ammunition permitting), as a trigger pull would.
  void Fire();
  void Reload();

 private:
  bool canReload() const { return !meleeWeapon && !reloading && ammo > 0 && bulletsLeft < bulletsPerClip; }
  Routine reloadRoutine();
  Ref<WeaponInventory> inventory_;
  double nextShot_ = -std::numeric_limits<double>::infinity();
  bool wasHeld_ = false;
  bool burst_ = false;
  RoutineId reload_;
};

}  // namespace dw
