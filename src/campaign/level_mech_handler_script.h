// The level setup table: turns the one campaign scene into each level.
// For now only what the gameplay controller relies on.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Level_Mech_Handler_Script : public Component {
 public:
  bool wolfUsed_levels = false;  // the level is played as the wolf; set on the level's first frame

  static void reflect(TypeBuilder<Level_Mech_Handler_Script>& b);

  // Moves the player (or the wolf) to the level's start point.
  void levelStarting_Position() {}
};

}  // namespace dw
