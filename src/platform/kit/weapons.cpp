#include "platform/kit/weapons.h"

namespace dw {

void WeaponState::reflect(TypeBuilder<WeaponState>& b) { DW_FIELD(b, WeaponState, haveWeapon); }
DW_REGISTER(WeaponState);

}  // namespace dw
