// A trigger volume that switches another trigger volume on when anything
// enters it.
#pragma once

#include "platform/physics.h"

namespace dw {

class EdgeClimbTriggerActivate : public Component {
 public:
  Ref<Collider> triggerToActivate;

  static void reflect(TypeBuilder<EdgeClimbTriggerActivate>& b);
  void onTriggerEnter(Collider& other) override;
};

}  // namespace dw
