// Where the player-controlled wolf brings the meat (level 9): when the wolf
// enters the trigger, hunger and thirst stop, the level's completion trigger
// (8) is armed, the objective advances and this spot goes.
#pragma once

#include "platform/runtime.h"

namespace dw {

class PlayerStatus;
class Gameplay_Script_Handler;
class Objective_levels;

class MeatCollected_Status : public Component {
 public:
  Ref<PlayerStatus> fpsPlayer;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<Objective_levels> objL;  // taken from gsh when the level starts

  static void reflect(TypeBuilder<MeatCollected_Status>& b);
  void start() override;
  void onTriggerEnter(Collider& other) override;
};

}  // namespace dw
