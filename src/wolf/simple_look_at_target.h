// A pointer that turns every frame towards a fixed target, or, in level 9,
// towards the wolf.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;

class SimpleLookAt_Target : public Component {
 public:
  ObjRef target;
  ObjRef wolf;
  bool usingWolf = false;  // set when the level starts: true in level 9
  Ref<Gameplay_Script_Handler> gsh;  // found on "Gameplay_Script" when the level starts

  static void reflect(TypeBuilder<SimpleLookAt_Target>& b);
  void start() override;
  void update() override;
};

}  // namespace dw
