// What the characters read of the player: the body capsule, the lean pivot
// and collider, crouching and the current weapon's firing state.
//
// The player is found through the main camera's CameraKick (its `playerObj`
// and `weaponObj`), or by the tag "Player" when there is none. Where a piece
// is missing the link falls back to the player object itself (its character
// controller or capsule, no lean, standing, no weapon).
#pragma once

#include "platform/physics.h"
#include "platform/runtime.h"

namespace dw {

class CameraKick;
class PlayerMotor;
class WeaponInventory;
class WeaponState;

struct PlayerView {
  ObjRef playerObj;
  ObjRef weaponObj;  // the camera kick's weapon root (may be empty)
  Ref<PlayerMotor> motor;
  Ref<CameraKick> kick;
  Ref<WeaponInventory> inventory;  // found among the children of weaponObj

  static PlayerView find();

  // Height of the player's body capsule (2 when it has none).
  float capsuleHeight() const;
  Collider* capsule() const;
  float leanAmt() const;
  ObjRef leanObj() const;
  Collider* leanCol() const;
  bool crouched() const;
  bool prone() const;
  // The weapon in hand; null when there is none.
  WeaponState* currentWeapon() const;
};

}  // namespace dw
