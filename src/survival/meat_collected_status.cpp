/*
 * Reacts to the wolf entering the trigger by changing the player's needs, arming the completion
 * trigger, advancing the objective and removing itself, in that order.
 */
#include "survival/meat_collected_status.h"

#include "campaign/objective_levels.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/kit/player_status.h"
#include "platform/physics.h"

namespace dw {

void MeatCollected_Status::reflect(TypeBuilder<MeatCollected_Status>& b) {
  DW_FIELD(b, MeatCollected_Status, fpsPlayer);
  DW_FIELD(b, MeatCollected_Status, gsh);
  DW_FIELD(b, MeatCollected_Status, objL);
}
DW_REGISTER(MeatCollected_Status);

void MeatCollected_Status::start() {
  engine().guarded("gsh", [&] { objL = gsh->objL; });
}

void MeatCollected_Status::onTriggerEnter(Collider& other) {
  // The tag is read from the root, so a collider on any child of the wolf counts.
  if (!other.object().root()->compareTag("Controllable Wolf")) return;
  engine().guarded("fpsPlayer", [&] {
    PlayerStatus& p = *fpsPlayer;
    p.thirstInterval = p.hungerInterval = 0;
    p.usePlayerHunger = p.usePlayerThirst = false;
  });
  engine().guarded("gsh", [&] { gsh->return_back_cave(8); });
  engine().guarded("objective", [&] { objL->advance(); });
  // Outside the guards, so the spot goes even when a step above failed.
  engine().destroy(gameObject());
}

}  // namespace dw
