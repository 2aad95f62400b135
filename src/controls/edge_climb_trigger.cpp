/*
 * Enables a second collider on every entry, whichever collider caused it; nothing here turns it
 * off again on leaving.
 */
#include "controls/edge_climb_trigger.h"

namespace dw {

void EdgeClimbTriggerActivate::reflect(TypeBuilder<EdgeClimbTriggerActivate>& b) {
  DW_FIELD(b, EdgeClimbTriggerActivate, triggerToActivate);
}
DW_REGISTER(EdgeClimbTriggerActivate);

void EdgeClimbTriggerActivate::onTriggerEnter(Collider&) {
  engine().guarded("triggerToActivate", [&] { triggerToActivate->setEnabled(true); });
}

}  // namespace dw
