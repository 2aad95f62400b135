// The wolf's objective arrow: turns every frame towards its target, which
// the objective list moves along the level's list of goals.
#pragma once

#include "platform/runtime.h"

namespace dw {

class WolfObjective_LookAt : public Component {
 public:
  ObjRef target;

  static void reflect(TypeBuilder<WolfObjective_LookAt>& b);
  void update() override;
};

}  // namespace dw
