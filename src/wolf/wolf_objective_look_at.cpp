/*
 * Aims its object at the target's position on each update, and leaves the rotation alone when no
 * target resolves.
 */
#include "wolf/wolf_objective_look_at.h"

namespace dw {

void WolfObjective_LookAt::reflect(TypeBuilder<WolfObjective_LookAt>& b) { DW_FIELD(b, WolfObjective_LookAt, target); }
DW_REGISTER(WolfObjective_LookAt);

void WolfObjective_LookAt::update() {
  if (const SceneObject* t = target.get()) object().lookAt(t->position());
}

}  // namespace dw
