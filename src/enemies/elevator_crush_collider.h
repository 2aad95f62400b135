// A trigger volume (under a moving platform, a collapsing spot) that kills
// the player at once with a squish sound. It fires once per level load.
#pragma once

#include "platform/runtime.h"

namespace dw {

class ElevatorCrushCollider : public Component {
 public:
  ClipRef squishSnd = nullptr;
  bool fxPlayed = false;  // the crush has happened

  static void reflect(TypeBuilder<ElevatorCrushCollider>& b);
  void onTriggerEnter(Collider& other) override;
};

}  // namespace dw
