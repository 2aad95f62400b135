/*
 * Collects references to the player's parts once, in find, and answers questions about them
 * afterwards. The accessors resolve those references at each call, so they follow the current
 * state and fall back to neutral values when a part is gone. A part that appears after find needs
 * a new call to find.
 */
#include "enemies/player_view.h"

#include "controls/camera_kick.h"
#include "platform/kit/player_motor.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/kit/weapons.h"
#include "platform/render.h"

namespace dw {

PlayerView PlayerView::find() {
  PlayerView v;
  if (auto cam = Camera::mainCamera())
    if (CameraKick* kick = cam->object().component<CameraKick>()) {
      v.kick = Ref<CameraKick>(kick);
      v.playerObj = kick->playerObj;
      v.weaponObj = kick->weaponObj;
    }
  // The tag search is needed only when the camera gave no player.
  if (!v.playerObj) v.playerObj = engine().findWithTag("Player");
  if (SceneObject* p = v.playerObj.get()) {
    v.motor = p->getComponent<PlayerMotor>();
    // The player object stands in as weapon root, so the searches below and in currentWeapon still
    // have a place to start.
    if (!v.weaponObj) v.weaponObj = p->ref();
  }
  // Inactive children are searched too, and the first inventory found is kept.
  if (SceneObject* root = v.weaponObj.get())
    for (auto& inv : root->getComponentsInChildren<WeaponInventory>(true))
      if (inv) {
        v.inventory = inv;
        break;
      }
  return v;
}

Collider* PlayerView::capsule() const {
  // The motor's own capsule comes first, then a character controller on the player, then a capsule
  // collider; null means none of them exists.
  if (PlayerMotor* m = motor.get())
    if (CharacterController* c = m->capsule.get()) return c;
  SceneObject* p = playerObj.get();
  if (!p) return nullptr;
  if (auto* cc = p->component<CharacterController>()) return cc;
  return p->component<CapsuleCollider>();
}

float PlayerView::capsuleHeight() const {
  Collider* c = capsule();
  if (!c) return 2;
  // Height belongs to the concrete collider types, so the type is checked before each cast.
  if (c->type().isA(typeOf<CharacterController>())) return static_cast<CharacterController*>(c)->height;
  if (c->type().isA(typeOf<CapsuleCollider>())) return static_cast<CapsuleCollider*>(c)->height;
  return c->bounds().size().y;
}

float PlayerView::leanAmt() const {
  const PlayerMotor* m = motor.get();
  return m ? m->leanAmt : 0.0f;
}

ObjRef PlayerView::leanObj() const {
  const PlayerMotor* m = motor.get();
  return m ? m->leanObj : ObjRef{};
}

Collider* PlayerView::leanCol() const {
  const PlayerMotor* m = motor.get();
  return m ? m->leanCol.get() : nullptr;
}

bool PlayerView::crouched() const {
  const PlayerMotor* m = motor.get();
  return m && m->crouched;
}

bool PlayerView::prone() const {
  const PlayerMotor* m = motor.get();
  return m && m->prone;
}

WeaponState* PlayerView::currentWeapon() const {
  // An inventory's answer is final, even when it is null; the search below runs only without an
  // inventory.
  if (WeaponInventory* inv = inventory.get()) return inv->currentWeaponState().get();
  // No weapon list: the active weapon under the weapon root is the one in hand.
  SceneObject* root = weaponObj.get();
  if (!root) return nullptr;
  for (auto& w : root->getComponentsInChildren<WeaponState>(false))
    if (WeaponState* s = w.get()) return s;
  return nullptr;
}

}  // namespace dw
