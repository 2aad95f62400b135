// What the characters read of the player: the body capsule, the lean pivot
// and collider, crouching and the current weapon's firing state.
//
// The player's motor, camera kick and weapon list belong to the controls
// kit. The characters reach them by their field names, resolved once when a
// character is set up, so they work with whatever the player carries and fall
// back to the player object itself (its character controller or capsule, no
// lean, standing, no weapon) where a piece is missing.
#pragma once

#include "platform/physics.h"
#include "platform/runtime.h"

namespace dw {

struct PlayerView {
  ObjRef playerObj;
  ObjRef weaponObj;       // the camera kick's weapon root (may be empty)
  ComponentId motorId;
  ComponentId kickId;

  // Finds the player through the main camera's camera kick, or by the tag
  // "Player" when there is none.
  static PlayerView find();

  // Height of the player's body capsule (2 when it has none).
  float capsuleHeight() const;
  Collider* capsule() const;
  float leanAmt() const;
  ObjRef leanObj() const;
  Collider* leanCol() const;
  bool crouched() const;
  bool prone() const;
  // The active weapon under the weapon root; null when there is none.
  Component* currentWeapon() const;
  static double shootStartTime(const Component& weapon);
  static bool silentShots(const Component& weapon);
};

}  // namespace dw
