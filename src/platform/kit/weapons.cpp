/*
 * Turns the fire and reload input of the weapon in hand into shots, damage messages and clip
 * refills. update() decides each frame whether a shot is due and calls Fire(), which spends the
 * round, sets the time of the next shot and casts the ray. A reload runs as a routine across
 * frames, and its flag bars both firing and a second reload. Input and view come from the
 * inventory found in start().
 */
#include "platform/kit/weapons.h"

#include <algorithm>

#include "controls/camera_kick.h"
#include "controls/input_control.h"
#include "platform/animation.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/physics.h"

namespace dw {

namespace {

// The hit object, or its nearest ancestor that answers ApplyDamage.
SceneObject* damageReceiver(SceneObject* o) {
  for (; o; o = o->parentPtr())
    for (auto& c : o->components())
      if (c->type().op("ApplyDamage")) return o;
  return nullptr;
}

}  // namespace

void WeaponState::reflect(TypeBuilder<WeaponState>& b) {
  DW_FIELD(b, WeaponState, haveWeapon);
  DW_FIELD(b, WeaponState, meleeWeapon);
  DW_FIELD(b, WeaponState, damage);
  DW_FIELD(b, WeaponState, range);
  DW_FIELD(b, WeaponState, fireRate);
  DW_FIELD(b, WeaponState, semiAuto);
  DW_FIELD(b, WeaponState, bulletsPerClip);
  DW_FIELD(b, WeaponState, bulletsLeft);
  DW_FIELD(b, WeaponState, ammo);
  DW_FIELD(b, WeaponState, reloadTime);
  DW_FIELD(b, WeaponState, silentShots);
  DW_FIELD(b, WeaponState, kickPitch);
  DW_FIELD(b, WeaponState, bulletMask);
  DW_FIELD(b, WeaponState, shootStartTime);
  DW_FIELD(b, WeaponState, reloading);
  DW_FIELD(b, WeaponState, shotsFired);
  DW_OP(b, WeaponState, Fire);
  DW_OP(b, WeaponState, Reload);
}
DW_REGISTER(WeaponState);

void WeaponState::start() { inventory_ = object().getComponentInParent<WeaponInventory>(); }

void WeaponState::update() {
  WeaponInventory* inv = inventory_.get();
  InputControl* ic = inv ? inv->inputControl.get() : nullptr;
  if (!ic) return;
  if (!meleeWeapon && (ic->fireModePress || ic->xboxDpadUpPress)) semiAuto = !semiAuto;
  if (ic->reloadPress && canReload()) Reload();

  const bool held = ic->fireHold;
  const bool pulled = held && !wasHeld_;
  // Updated before the returns below, so a pull made during a reload is used up: a semi-automatic
  // weapon does not fire by itself when the reload ends.
  wasHeld_ = held;
  if (!held) burst_ = false;
  if (!held || reloading || engine().time() < nextShot_ || (semiAuto && !pulled)) return;
  if (!meleeWeapon && bulletsLeft <= 0) {
    if (canReload()) Reload();
    return;
  }
  Fire();
}

void WeaponState::Fire() {
  if (reloading || (!meleeWeapon && bulletsLeft <= 0)) return;
  const double now = engine().time();
  if (!burst_) shootStartTime = static_cast<float>(now);
  burst_ = true;
  nextShot_ = now + fireRate;
  ++shotsFired;
  if (!meleeWeapon) --bulletsLeft;

  WeaponInventory* inv = inventory_.get();
  SceneObject* view = inv ? inv->cameraObj.get() : nullptr;
  // The round is spent and the delay set by now; without a view only the ray and the kick are left
  // out.
  if (!view) return;
  RaycastHit hit;
  if (Physics::raycast(view->position(), view->forward(), range, bulletMask, &hit))
    if (SceneObject* target = damageReceiver(hit.object)) {
      // Characters learn who hit them and from where; others take the amount.
      ObjRef player = inv->object().root();
      const Value args[] = {damage, view->forward(), view->position(), player.id(), true};
      target->sendMessage("ApplyDamage", args);
    }
  if (CameraKick* kick = view->component<CameraKick>()) {
    kick->CameraPitchAmt = kickPitch;
    if (Animation* a = kick->AnimationComponent.get()) a->Play();
  }
}

void WeaponState::Reload() {
  if (!canReload()) return;
  reload_ = startRoutine(reloadRoutine());
}

Routine WeaponState::reloadRoutine() {
  reloading = true;
  co_await waitSeconds(reloadTime);
  // Worked out after the wait, so rounds gained meanwhile count. With 12 of 30 left and 10 spare,
  // it takes min(18, 10) = 10, giving 22 and 0.
  const int32_t take = std::min(bulletsPerClip - bulletsLeft, ammo);
  bulletsLeft += take;
  ammo -= take;
  reloading = false;
}

void WeaponState::onDisable() {
  if (!reloading) return;
  stopRoutine(reload_);
  // The stopped routine never reaches its own reset, and a flag left set would block firing and
  // reloading.
  reloading = false;
}

}  // namespace dw
