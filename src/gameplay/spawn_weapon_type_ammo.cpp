#include "gameplay/spawn_weapon_type_ammo.h"

namespace dw {

void Spawn_WeaponType_Ammo::reflect(TypeBuilder<Spawn_WeaponType_Ammo>&) {}
DW_REGISTER(Spawn_WeaponType_Ammo);

}  // namespace dw
