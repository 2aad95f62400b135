/*
 * Keeps the player's weapons as slots in a list, with one index for the weapon in hand. Start
 * settles that index and adds the stored guns; afterwards update turns input into slot changes.
 * Changes of slot or holster end in apply, which switches the weapon objects on and off to match.
 */
#include "platform/kit/weapon_inventory.h"

#include "controls/input_control.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/prefs.h"
#include "platform/kit/weapons.h"

namespace dw {

void WeaponInventory::reflect(TypeBuilder<WeaponInventory>& b) {
  b.quietUpdates();  // marks itself where its update writes
  DW_FIELD(b, WeaponInventory, inputControl);
  DW_FIELD(b, WeaponInventory, cameraObj);
  DW_FIELD(b, WeaponInventory, weaponOrder);
  DW_FIELD(b, WeaponInventory, currentWeapon);
  DW_FIELD(b, WeaponInventory, holstered);
  DW_OP(b, WeaponInventory, selectWeapon);
}
DW_REGISTER(WeaponInventory);

bool WeaponInventory::has(int32_t slot) const {
  // Rejects numbers outside the list, so callers may pass a slot straight from a key press.
  if (slot < 0 || slot >= static_cast<int32_t>(weaponOrder.size())) return false;
  WeaponState* w = weaponOrder[static_cast<size_t>(slot)].get();
  return w && w->haveWeapon;
}

Ref<WeaponState> WeaponInventory::currentWeaponState() const {
  if (currentWeapon < 0 || currentWeapon >= static_cast<int32_t>(weaponOrder.size())) return {};
  return weaponOrder[static_cast<size_t>(currentWeapon)];
}

// In hand: the scene's choice if the player has it, else the first weapon he
// has. Then the two stored guns join the list (the weapon in hand stays).
void WeaponInventory::start() {
  if (!inputControl) inputControl = getComponent<InputControl>();
  takeFirstHeld();
  armLoadout();
  // Matters only if the first pass found nothing: a gun just armed can then come to hand.
  // Otherwise the current slot is held and this changes nothing.
  takeFirstHeld();
  apply();
}

void WeaponInventory::takeFirstHeld() {
  if (has(currentWeapon)) return;
  // Slot 0 doubles as "none found yet" and ends the search below once it changes, so the index can
  // rest on 0 with no weapon held there.
  currentWeapon = 0;
  for (int32_t s = 1; s < static_cast<int32_t>(weaponOrder.size()) && !currentWeapon; ++s)
    if (has(s)) currentWeapon = s;
}

void WeaponInventory::armLoadout() {
  const Gameplay_Script_Handler* hub = Gameplay_Script_Handler::gsh.get();
  if (!hub) return;
  PrefStore& prefs = engine().prefs();
  const bool campaign = hub->campaign_system;
  for (const char* key : {campaign ? "Primary_Weapon" : "Primary_Weapon_2", campaign ? "Secondary_Weapon" : "Secondary_Weapon_2"}) {
    const int32_t slot = prefs.getInt(key);
    // A stored number outside the gun range or past the end of the list is skipped, leaving that
    // gun out.
    if (slot < kFirstGun || slot > kLastGun || slot >= static_cast<int32_t>(weaponOrder.size())) continue;
    if (WeaponState* w = weaponOrder[static_cast<size_t>(slot)].get()) w->haveWeapon = true;
  }
}

void WeaponInventory::selectWeapon(int32_t slot) {
  if (!has(slot) || slot == currentWeapon) return;
  markChanged();
  currentWeapon = slot;
  apply();
}

void WeaponInventory::update() {
  const InputControl* ic = inputControl.peek();
  if (!ic) return;
  const bool flags[] = {ic->selectWeap1Press, ic->selectWeap2Press, ic->selectWeap3Press,
                        ic->selectWeap4Press, ic->selectWeap5Press, ic->selectWeap6Press,
                        ic->selectWeap7Press, ic->selectWeap8Press, ic->selectWeap9Press};
  int32_t flagged = 0;
  for (int32_t i = 0; i < 9 && !flagged; ++i)
    if (flags[i]) flagged = i + 1;
  // Acts only when the number changes. With key 2 still held, stepping on to slot 3 stays there
  // instead of being pulled back each frame. The lowest pressed number wins, and slot 0 has no
  // number key.
  if (flagged != lastFlag_) {
    lastFlag_ = flagged;
    if (flagged) selectWeapon(flagged);
  }
  if (ic->selectNextPress || ic->xboxDpadRightPress || ic->mouseWheel > 0) step(1);
  if (ic->selectPrevPress || ic->xboxDpadLeftPress || ic->mouseWheel < 0) step(-1);
  if (ic->dropPress || ic->xboxDpadDownPress) drop();
  // The flag is followed as a state, not a press: the weapon stays away for as long as it is on.
  if (ic->holsterPress != holstered) {
    markChanged();
    holstered = ic->holsterPress;
    apply();
  }
}

void WeaponInventory::step(int dir) {
  const int32_t n = static_cast<int32_t>(weaponOrder.size());
  for (int32_t i = 1; i < n; ++i) {
    // The second remainder handles stepping below 0: from slot 0 of 5 going back, -1 becomes 4.
    // Empty slots are passed over, and the loop ends before returning to its own slot.
    int32_t s = ((currentWeapon + dir * i) % n + n) % n;
    if (has(s)) {
      selectWeapon(s);
      return;
    }
  }
}

void WeaponInventory::drop() {
  WeaponState* w = currentWeaponState().get();
  if (!w || !w->haveWeapon) return;
  w->haveWeapon = false;
  const int32_t dropped = currentWeapon;
  // An unchanged index afterwards means no other slot holds a weapon, as step moves only to held
  // ones.
  step(1);
  if (currentWeapon == dropped) {  // nothing else to hold
    markChanged();
    currentWeapon = 0;
    apply();
  }
}

void WeaponInventory::apply() {
  // Goes through the whole list rather than just the old and new slots, so a weapon that was
  // dropped or holstered is switched off too.
  for (size_t s = 0; s < weaponOrder.size(); ++s)
    if (WeaponState* w = weaponOrder[s].get())
      w->object().setActive(static_cast<int32_t>(s) == currentWeapon && !holstered && w->haveWeapon);
}

}  // namespace dw
