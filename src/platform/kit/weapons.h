// The kit's weapons. For now the state the gameplay controller sets.
#pragma once

#include "platform/runtime.h"

namespace dw {

class WeaponState : public Component {
 public:
  bool haveWeapon = false;  // the weapon is in the player's weapon list
  static void reflect(TypeBuilder<WeaponState>& b);
};

}  // namespace dw
