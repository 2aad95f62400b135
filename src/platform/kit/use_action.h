// The kit's use action: when the input mapping's `useHold` goes on, the
// player uses what the crosshair rests on within `reachDistance` of the view
// (`cameraObj`): the nearest object tagged "Usable" along the view's forward
// that no solid collider hides gets the message "PickUpItem" with the player
// (this object), sent up its hierarchy. Colliders of the player himself and
// untagged trigger volumes do not block the view. One use per press.
#pragma once

#include "platform/runtime.h"

namespace dw {

class InputControl;

class UseAction : public Component {
 public:
  Ref<InputControl> inputControl;
  ObjRef cameraObj;
  float reachDistance = 2.5f;

  static void reflect(TypeBuilder<UseAction>& b);
  void start() override;
  void update() override;

  // The usable object in reach now, if any.
  ObjRef aimedAt() const;

 private:
  bool used_ = false;
};

// A usable switch (tag its object "Usable"): used once, it switches `target`
// on (or off, without `switchOn`) and switches its own object off.
class UsableSwitch : public Component {
 public:
  ObjRef target;
  bool switchOn = true;

  static void reflect(TypeBuilder<UsableSwitch>& b);
  void PickUpItem(ObjRef user);
};

}  // namespace dw
