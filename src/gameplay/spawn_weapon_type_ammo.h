// Places the level's ammunition when enabled. For now: the switch only.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Spawn_WeaponType_Ammo : public Component {
 public:
  static void reflect(TypeBuilder<Spawn_WeaponType_Ammo>& b);
  void start() override { logDebug("ammunition supply started"); }
};

}  // namespace dw
