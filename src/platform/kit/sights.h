// The kit's sights: whether the player aims down the sights (`zoomed`, from
// the input mapping's zoom), how far strafing rolls the view (read by the
// camera kick) and the landing dip of the weapon (`jumpAmt`, written by the
// camera kick), which lowers the weapon holder `gunObj` when there is one.
#pragma once

#include "platform/runtime.h"

namespace dw {

class InputControl;

class SightsControl : public Component {
 public:
  Ref<InputControl> inputControl;
  ObjRef gunObj;
  float sprintStrafeRoll = 2;  // degrees of roll at a full sideways input
  float walkStrafeRoll = 1;
  float jumpAmt = 0;
  bool zoomed = false;

  static void reflect(TypeBuilder<SightsControl>& b);
  void start() override;
  void update() override;

 private:
  Vec3 gunRest_;
};

}  // namespace dw
