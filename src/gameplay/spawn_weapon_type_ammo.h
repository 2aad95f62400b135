// The ammunition supply. When it starts (once per scene) it reads the two
// guns of the loadout (the campaign keys in the campaign, the endless keys
// elsewhere), places a copy of each gun's ammunition at its spawn point,
// empties both guns in level 27, and in the hunting mode drops all six kinds
// of ammunition at one of three points 7 s after the start and every 70 s
// after that. The gameplay controller enables it in levels 27 and 33, the
// endless waves between waves.
#pragma once

#include <vector>

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class Text;
class WeaponState;

class Spawn_WeaponType_Ammo : public Component {
 public:
  // Ammunition to copy: 0 = gun 4, 1 = gun 7, 2 = gun 5, 3 = gun 3, 4 = gun 2, 5 = gun 6.
  std::vector<ObjRef> weaponAmmo;
  ObjRef primaryAmmo_spawn, secondaryAmmo_spawn;
  int32_t primaryAmmo = 0, secondaryAmmo = 0;
  // The player's guns by weapon number: entry 0 = gun 2 ... entry 5 = gun 7.
  std::vector<Ref<WeaponState>> weapons;
  Ref<Gameplay_Script_Handler> gsh;
  std::vector<ObjRef> ammoSpawnArray;  // the hunting mode's drop points
  // Declared for the scenes; no operation uses them.
  Ref<WeaponState> wbObject;
  Ref<Text> huntingText;
  bool HuntingMode = false;

  static void reflect(TypeBuilder<Spawn_WeaponType_Ammo>& b);

  void start() override;

  void SpawnAmmo(int32_t weaponNumber, ObjRef spawn);
  void emptyOutWeapon(int32_t weaponNumber);
  void SpawnAmmoRandomnly();
  void spawn_Ammo_Array_Function_Hunting_Mode_Only();
  Routine spawnAmmoAfterContstantTime(float sec);

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  void copyAmmo(size_t entry, const SceneObject& at);
};

}  // namespace dw
