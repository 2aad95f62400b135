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
//
// When it starts, the player's two stored guns (weapon numbers 2 to 7 under
// "Primary_Weapon" and "Secondary_Weapon" in the campaign, "Primary_Weapon_2"
// and "Secondary_Weapon_2" in the endless modes) join his weapons, so the
// guns chosen once are carried into every later level.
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
  static constexpr int32_t kFirstGun = 2, kLastGun = 7;
  bool has(int32_t slot) const;
  void takeFirstHeld();
  void armLoadout();
  void step(int dir);
  void drop();
  void apply();
  int32_t lastFlag_ = 0;
};

}  // namespace dw
