/*
 * Fires bursts of ray shots from an NPC's eye toward its last visible target position. fire checks
 * the reload and interval gates, calls shootOnce for each round and starts reload when the
 * magazine runs out; shootOnce spreads the direction, casts the ray and deals the damage. A
 * magazineSize of 0 or less turns off ammunition counting throughout.
 */
#include "platform/kit/npc_gun.h"

#include <cmath>

#include "enemies/ai.h"
#include "enemies/character_damage.h"
#include "platform/audio.h"
#include "platform/kit/player_status.h"
#include "platform/physics.h"

namespace dw {

void NpcGun::reflect(TypeBuilder<NpcGun>& b) {
  DW_FIELD(b, NpcGun, damage);
  DW_FIELD(b, NpcGun, range);
  DW_FIELD(b, NpcGun, fireInterval);
  DW_FIELD(b, NpcGun, burstShots);
  DW_FIELD(b, NpcGun, inaccuracy);
  DW_FIELD(b, NpcGun, magazineSize);
  DW_FIELD(b, NpcGun, reloadTime);
  DW_FIELD(b, NpcGun, bulletsLeft);
  DW_FIELD(b, NpcGun, reloading);
  DW_FIELD(b, NpcGun, fireSound);
  DW_FIELD(b, NpcGun, shotsFired);
  DW_FIELD(b, NpcGun, shotsHit);
  DW_OP(b, NpcGun, fire);
}
DW_REGISTER(NpcGun);

void NpcGun::awake() {
  if (magazineSize > 0 && bulletsLeft > magazineSize) bulletsLeft = magazineSize;
}

void NpcGun::fire() {
  const double now = engine().time();
  if (reloading || now < lastFire_ + fireInterval) return;
  lastFire_ = now;
  // At least one round is tried. With burstShots 3 and 2 bullets left, two rounds go out and the
  // reload starts below.
  for (int32_t i = 0; i < std::max(burstShots, 1); ++i) {
    if (magazineSize > 0 && bulletsLeft <= 0) break;
    shootOnce();
    if (magazineSize > 0) --bulletsLeft;
  }
  if (fireSound)
    if (auto* src = object().component<AudioSource>()) src->PlayOneShot(fireSound);
  if (magazineSize > 0 && bulletsLeft <= 0) startRoutine(reload());
}

// The flag blocks fire during the wait, and the bullets are restored before it clears.
Routine NpcGun::reload() {
  reloading = true;
  co_await waitSeconds(reloadTime);
  bulletsLeft = magazineSize;
  reloading = false;
}

bool NpcGun::shootOnce() {
  ++shotsFired;
  SceneObject& me = object();
  AI* ai = me.component<AI>();
  const float eye = ai ? ai->eyeHeight : 0.0f;
  const Vec3 origin = me.position() + me.up() * eye;
  const Vec3 aim = ai ? ai->lastVisibleTargetPosition : origin + me.forward();
  Vec3 dir = (aim - origin).normalized();
  // An aim point right at the origin gives no direction, so the shot goes straight ahead.
  if (dir.sqrLength() == 0) dir = me.forward();
  if (inaccuracy > 0) {
    // A random turn within the cone, drawn from the engine's seeded random.
    const float yaw = random().range(-inaccuracy, inaccuracy);
    const float pitch = random().range(-inaccuracy, inaccuracy);
    // Pitch turns about a horizontal axis across the aim. Aiming straight up or down makes the
    // cross product zero, so a fixed side axis is used.
    Vec3 side = cross(Vec3::up(), dir);
    if (side.sqrLength() == 0) side = Vec3::right();
    dir = Quat::axisAngle(side.normalized(), pitch) * (Quat::axisAngle(Vec3::up(), yaw) * dir);
  }
  const int32_t mask = ai ? ai->searchMask : Physics::kAllLayers;
  // Skip the shooter's own colliders: the nearest hit that is not part of it.
  auto notMine = [&](const Collider& c) { return &c.object() != &me && !c.object().isChildOf(me); };
  RaycastHit h;
  if (physics().cast(origin, 0, dir, range, mask, false, notMine, &h)) {
    SceneObject* o = h.object;
    // The player is looked for before CharacterDamage. Anything else gets only a message, and the
    // shot counts as fired but not as hit.
    if (auto* ps = o->getComponentInParent<PlayerStatus>().get()) {
      ps->takeDamage(damage);
    } else if (auto* cd = o->getComponentInParent<CharacterDamage>().get()) {
      cd->ApplyDamage(damage, dir, origin, me.ref(), false);
    } else {
      o->sendMessageUpwards("ApplyDamage", damage);
      return false;
    }
    ++shotsHit;
    return true;
  }
  return false;
}

}  // namespace dw
