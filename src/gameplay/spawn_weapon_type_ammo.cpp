/*
 * Turns weapon numbers into copies of ammunition objects, once at start for the stored loadout or
 * repeatedly from a routine that draws a drop point at random. start() reads the handler's mode
 * first, since it decides which preference keys name the guns. The copies all end in copyAmmo,
 * which guards each one on its own, so one bad entry does not hold up the rest. Weapon numbers
 * index two lists in different orders, so ammoEntry serves weaponAmmo only.
 */
#include "gameplay/spawn_weapon_type_ammo.h"

#include "gameplay/gameplay_script_handler.h"
#include "platform/kit/weapons.h"
#include "platform/prefs.h"
#include "platform/widgets.h"

namespace dw {

namespace {

using S = Spawn_WeaponType_Ammo;

constexpr double kFirstDrop = 7;
constexpr double kDropEvery = 70;

// The `weaponAmmo` entry of a weapon number; -1 for a number without ammunition.
int ammoEntry(int32_t weaponNumber) {
  // Gun 4 gives entry 0 here, while the weapons list holds the same gun at entry 2; the two
  // indexes cannot be swapped.
  switch (weaponNumber) {
    case 4: return 0;
    case 7: return 1;
    case 5: return 2;
    case 3: return 3;
    case 2: return 4;
    case 6: return 5;
    default: return -1;
  }
}

// The order in which a drop lays out the six kinds.
constexpr size_t kDropOrder[] = {4, 3, 0, 2, 5, 1};

}  // namespace

void Spawn_WeaponType_Ammo::reflect(TypeBuilder<S>& b) {
  DW_FIELD(b, S, weaponAmmo);
  DW_FIELD(b, S, primaryAmmo_spawn);
  DW_FIELD(b, S, secondaryAmmo_spawn);
  DW_FIELD(b, S, primaryAmmo);
  DW_FIELD(b, S, secondaryAmmo);
  DW_FIELD(b, S, weapons);
  DW_FIELD(b, S, gsh);
  DW_FIELD(b, S, ammoSpawnArray);
  DW_FIELD(b, S, wbObject);
  DW_FIELD(b, S, huntingText);
  DW_FIELD(b, S, HuntingMode);
  DW_OP(b, S, SpawnAmmoRandomnly);
  DW_OP(b, S, spawn_Ammo_Array_Function_Hunting_Mode_Only);
}
DW_REGISTER(Spawn_WeaponType_Ammo);

void Spawn_WeaponType_Ammo::start() {
  PrefStore& prefs = engine().prefs();
  // These values stand when the handler cannot be read: the campaign keys are used and no gun is
  // emptied.
  bool campaign = true;
  int level = 0;
  step("gsh", [&] {
    campaign = gsh->campaign_system;
    level = gsh->selectedLevel_Prefs;
  });
  primaryAmmo = prefs.getInt(campaign ? "Primary_Weapon" : "Primary_Weapon_2");
  secondaryAmmo = prefs.getInt(campaign ? "Secondary_Weapon" : "Secondary_Weapon_2");
  SpawnAmmo(primaryAmmo, primaryAmmo_spawn);
  SpawnAmmo(secondaryAmmo, secondaryAmmo_spawn);
  if (level == 27) {
    emptyOutWeapon(primaryAmmo);
    emptyOutWeapon(secondaryAmmo);
  }
  if (prefs.getInt("huntingMode") == 1) startRoutine(spawnAmmoAfterContstantTime(kFirstDrop));
}

void Spawn_WeaponType_Ammo::copyAmmo(size_t entry, const SceneObject& at) {
  if (entry >= weaponAmmo.size()) return;
  step("weaponAmmo", [&] { engine().instantiate(weaponAmmo[entry], at.position(), at.rotation()); });
}

void Spawn_WeaponType_Ammo::SpawnAmmo(int32_t weaponNumber, ObjRef spawn) {
  const int entry = ammoEntry(weaponNumber);
  if (entry < 0) return;
  step("ammunition spawn", [&] { copyAmmo(static_cast<size_t>(entry), *spawn); });
}

void Spawn_WeaponType_Ammo::emptyOutWeapon(int32_t weaponNumber) {
  // The range test comes before the subtraction, so 0 or 1 never wraps to a huge index. Gun 7
  // gives entry 5.
  if (weaponNumber < 2 || weaponNumber > 7) return;
  const size_t entry = static_cast<size_t>(weaponNumber - 2);
  if (entry >= weapons.size()) return;
  step("weapons", [&] {
    WeaponState& w = *weapons[entry];
    w.ammo = 0;
    w.bulletsLeft = 0;
  });
}

Routine Spawn_WeaponType_Ammo::spawnAmmoAfterContstantTime(float sec) {
  // One routine for the whole game: the wait, a drop, then every 70 s.
  for (double wait = sec;; wait = kDropEvery) {
    co_await waitSeconds(wait);
    SpawnAmmoRandomnly();
  }
}

void Spawn_WeaponType_Ammo::SpawnAmmoRandomnly() {
  const int point = random().range(0, 3);
  if (static_cast<size_t>(point) >= ammoSpawnArray.size()) {
    logDebug(object().path() + ": no drop point " + std::to_string(point));
    return;
  }
  step("ammoSpawnArray", [&] {
    const SceneObject& at = *ammoSpawnArray[static_cast<size_t>(point)];
    // kDropOrder goes by rising gun number: entries 4, 3, 0, 2, 5, 1 are guns 2 to 7. All six land
    // on the same position.
    for (size_t entry : kDropOrder) copyAmmo(entry, at);
  });
}

void Spawn_WeaponType_Ammo::spawn_Ammo_Array_Function_Hunting_Mode_Only() {
  // Entry 5 is gun 6's ammunition, copied to each point in its own guarded step.
  for (const ObjRef& point : ammoSpawnArray)
    step("ammoSpawnArray", [&] { copyAmmo(5, *point); });
}

}  // namespace dw
