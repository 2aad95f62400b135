// A health pack: used (the kit's "PickUpItem") by a hurt player, it heals
// him by `healthToAdd` and goes; at full health it only plays the full
// sound and stays.
#pragma once

#include "platform/runtime.h"

namespace dw {

class HealthPickup : public Component {
 public:
  ObjRef myTransform;  // set when the level starts
  float healthToAdd = 25;
  bool removeOnUse = true;
  ClipRef pickupSound = nullptr;
  ClipRef fullSound = nullptr;
  std::string healthPickupReticle;  // a texture name; not used

  static void reflect(TypeBuilder<HealthPickup>& b);
  void start() override;
  void PickUpItem(ObjRef user);
};

}  // namespace dw
