/*
 * While use is held, each frame looks for a usable object along the view until one is found and
 * sent the message; letting go allows the next use.
 */
#include "platform/kit/use_action.h"

#include "controls/input_control.h"
#include "platform/physics.h"

namespace dw {

void UseAction::reflect(TypeBuilder<UseAction>& b) {
  b.quietUpdates();
  DW_FIELD(b, UseAction, inputControl);
  DW_FIELD(b, UseAction, cameraObj);
  DW_FIELD(b, UseAction, reachDistance);
}
DW_REGISTER(UseAction);

void UseAction::start() {
  if (!inputControl) inputControl = getComponent<InputControl>();
}

ObjRef UseAction::aimedAt() const {
  SceneObject* view = cameraObj.get();
  if (!view) return {};
  const SceneObject& self = object();
  // Takes the first match, so it depends on the hits being ordered from near to far.
  for (const RaycastHit& hit :
       Physics::raycastAll(view->position(), view->forward(), reachDistance, Physics::kAllLayers, true)) {
    SceneObject* o = hit.object;
    if (o == &self || o->isChildOf(self)) continue;
    if (o->compareTag("Usable")) return o;
    if (!hit.collider->isTrigger) break;
  }
  return {};
}

void UseAction::update() {
  const InputControl* ic = inputControl.peek();
  if (!ic || !ic->useHold) {
    used_ = false;
    return;
  }
  if (used_) return;
  if (ObjRef item = aimedAt()) {
    // Set only once something is found, so a player can hold use and sweep the view onto an item.
    used_ = true;
    item->sendMessageUpwards("PickUpItem", object().id());
  }
}

void UsableSwitch::reflect(TypeBuilder<UsableSwitch>& b) {
  DW_FIELD(b, UsableSwitch, target);
  DW_FIELD(b, UsableSwitch, switchOn);
  DW_OP(b, UsableSwitch, PickUpItem);
}
DW_REGISTER(UsableSwitch);

// The message travels up the hierarchy, so the tagged object that was hit may be a child of the
// switch.
void UsableSwitch::PickUpItem(ObjRef) {
  engine().guarded("target", [&] { target->setActive(switchOn); });
  object().setActive(false);
}

}  // namespace dw

