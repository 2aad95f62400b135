// The kit's weapon inventory: the player's weapons by slot and the one in
// hand. Entry n of `weaponOrder` is slot n (entry 0, empty hands, is usually
// left empty); a slot can be taken only when its weapon `haveWeapon`.
//
// Every frame it reads the input mapping:
// - a newly set slot flag (`selectWeap1Press` ... `selectWeap9Press`; the
//   flags stay set until the next selection, so only a change counts)
//   selects that slot;
// - the next and previous presses (`selectNextPress`, the d-pad right, a
//   positive `mouseWheel`; `selectPrevPress`, the d-pad left, a negative one)
//   step through the weapons the player has;
// - a drop press (`dropPress`, the d-pad down) takes the weapon in hand out
//   of the list and goes on to the next one;
// - `holsterPress` puts the weapon away while it is set.
// Only the weapon in hand, unholstered, is active.
#pragma once

#include <vector>

#include "platform/runtime.h"

namespace dw {

class InputControl;
class WeaponState;

class WeaponInventory : public Component {
 public:
  Ref<InputControl> inputControl;
  ObjRef cameraObj;  // the view the weapons aim along
  std::vector<Ref<WeaponState>> weaponOrder;
  int32_t currentWeapon = 0;  // the slot in hand; 0 for none
  bool holstered = false;

  static void reflect(TypeBuilder<WeaponInventory>& b);
  void start() override;
  void update() override;

  // Takes that slot if the player has its weapon; otherwise nothing changes.
  void selectWeapon(int32_t slot);
  // The weapon in hand (missing when none).
  Ref<WeaponState> currentWeaponState() const;

 private:
  bool has(int32_t slot) const;
  void step(int dir);
  void drop();
  void apply();
  int32_t lastFlag_ = 0;
};

}  // namespace dw
