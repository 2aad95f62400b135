// The kit's gun of a non-player character (a zombie's bite is a gun with a
// short range). `fire` shoots a burst when the gun is not reloading and its
// fire interval has passed: each shot casts from the character's eye towards
// its controller's last aim point, turned by up to `inaccuracy` degrees,
// against the controller's search mask, and hands `damage` to what it hits:
// the player's PlayerStatus, a character's CharacterDamage, or any other
// object's "ApplyDamage" (breakables).
#pragma once

#include "platform/runtime.h"

namespace dw {

class NpcGun : public Component {
 public:
  float damage = 10;
  float range = 100;
  float fireInterval = 0.5f;  // seconds between bursts
  int32_t burstShots = 1;
  float inaccuracy = 2;       // degrees
  int32_t magazineSize = 30;  // shots per magazine; 0: never reloads
  float reloadTime = 2;
  int32_t bulletsLeft = 30;
  bool reloading = false;
  ClipRef fireSound = nullptr;
  int32_t shotsFired = 0;  // every shot since the level started
  int32_t shotsHit = 0;    // of those, the ones that hit a damage receiver

  static void reflect(TypeBuilder<NpcGun>& b);
  void awake() override;

  void fire();

 private:
  Routine reload();
  bool shootOnce();
  double lastFire_ = -1e9;
};

}  // namespace dw
