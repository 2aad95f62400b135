/*
 * Points its object at one of two scene objects, chosen once at the start by the level number.
 */
#include "wolf/simple_look_at_target.h"

#include "gameplay/gameplay_script_handler.h"

namespace dw {

namespace {
using S = SimpleLookAt_Target;
}

void SimpleLookAt_Target::reflect(TypeBuilder<S>& b) {
  b.quietUpdates();
  DW_FIELD(b, S, target);
  DW_FIELD(b, S, wolf);
  DW_FIELD(b, S, usingWolf);
  DW_FIELD(b, S, gsh);
}
DW_REGISTER(SimpleLookAt_Target);

void SimpleLookAt_Target::start() {
  if (const SceneObject* g = engine().find("Gameplay_Script").get()) gsh = g->getComponent<Gameplay_Script_Handler>();
  if (gsh && gsh->selectedLevel_Prefs == 9) usingWolf = true;
}

void SimpleLookAt_Target::update() {
  // With the chosen reference empty, the object is not turned in that frame.
  if (const SceneObject* t = (usingWolf ? wolf : target).get()) object().lookAt(t->position());
}

}  // namespace dw
