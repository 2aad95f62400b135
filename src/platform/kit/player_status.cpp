/*
 * Runs the player's health and, where switched on, hunger and thirst. Each need has two clocks:
 * one adds points, the other deals damage while the points are full. Hit points go down only
 * through takeDamage, which also reports hits and death to the gameplay hub. Once dead is set, the
 * clocks stop and further damage is ignored.
 */
#include "platform/kit/player_status.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/hub.h"
#include "platform/prefs.h"

namespace dw {

namespace {
// Kept as an id and resolved again at each use; get gives null when that yields no GameplayHub, so
// callers test the result.
ComponentId g_hub;

// Same tolerance as the runtime's timed waits, so a 10 s interval ticks on
// the frame a 10 s wait would end.
constexpr double kClockEpsilon = 1e-9;

// Advances one survival clock; returns how many whole intervals have passed.
int tick(double& clock, double dt, float interval) {
  // Without this exit an interval of 0 would keep the loop below running forever.
  if (interval <= 0) {
    clock = 0;
    return 0;
  }
  clock += dt;
  int n = 0;
  while (clock + kClockEpsilon >= interval) {
    // Subtracting rather than zeroing keeps the remainder: a clock at 2.9 plus 0.3 with an
    // interval of 3 counts one and carries on from 0.2. A long frame can count several.
    clock -= interval;
    ++n;
  }
  return n;
}
}  // namespace

void GameplayHub::set(Component* hub) { g_hub = hub ? hub->id() : ComponentId{}; }
GameplayHub* GameplayHub::get() { return dynamic_cast<GameplayHub*>(resolveComponent(g_hub)); }

void PlayerStatus::reflect(TypeBuilder<PlayerStatus>& b) {
  b.quietUpdates();  // marks itself where its update writes
  DW_FIELD(b, PlayerStatus, hitPoints);
  DW_FIELD(b, PlayerStatus, maximumHitPoints);
  DW_FIELD(b, PlayerStatus, crosshairEnabled);
  DW_FIELD(b, PlayerStatus, crosshairColor);
  DW_FIELD(b, PlayerStatus, dead);
  DW_FIELD(b, PlayerStatus, restarting);
  DW_FIELD(b, PlayerStatus, usePlayerHunger);
  DW_FIELD(b, PlayerStatus, usePlayerThirst);
  DW_FIELD(b, PlayerStatus, hungerPoints);
  DW_FIELD(b, PlayerStatus, maxHungerPoints);
  DW_FIELD(b, PlayerStatus, hungerInterval);
  DW_FIELD(b, PlayerStatus, starveInterval);
  DW_FIELD(b, PlayerStatus, starveDmgAmt);
  DW_FIELD(b, PlayerStatus, thirstPoints);
  DW_FIELD(b, PlayerStatus, maxThirstPoints);
  DW_FIELD(b, PlayerStatus, thirstInterval);
  DW_FIELD(b, PlayerStatus, thirstDmgInterval);
  DW_FIELD(b, PlayerStatus, thirstDmgAmt);
  DW_OP(b, PlayerStatus, takeDamage);
  DW_OP(b, PlayerStatus, ApplyDamage);
  DW_OP(b, PlayerStatus, heal);
  DW_OP(b, PlayerStatus, applyCrosshairColour);
  DW_OP(b, PlayerStatus, changeHunger);
  DW_OP(b, PlayerStatus, changeThirst);
}
DW_REGISTER(PlayerStatus);

void PlayerStatus::awake() {
  // Without the stored flag the colour already in the field stays.
  if (engine().prefs().getInt("crosshair_set") == 1) readCrosshairColour();
}

void PlayerStatus::update() {
  if (dead) return;
  const double dt = engine().deltaTime();
  // A need hurts from the frame after it became full.
  if (usePlayerHunger) {
    if (hungerPoints >= maxHungerPoints) {
      for (int n = tick(starveClock_, dt, starveInterval); n > 0 && !dead; --n) takeDamage(std::fabs(starveDmgAmt));
    } else {
      // Dropping below the maximum even briefly restarts the wait, so the next damage comes a full
      // interval after the need is full again.
      starveClock_ = 0;
    }
    // This clock runs on while the points are full and the clamp swallows the extra ones, so after
    // eating the first new point can come sooner than a whole interval.
    changeHunger(tick(hungerClock_, dt, hungerInterval));
  }
  if (usePlayerThirst && !dead) {
    if (thirstPoints >= maxThirstPoints) {
      for (int n = tick(thirstDmgClock_, dt, thirstDmgInterval); n > 0 && !dead; --n)
        takeDamage(std::fabs(thirstDmgAmt));
    } else {
      thirstDmgClock_ = 0;
    }
    changeThirst(tick(thirstClock_, dt, thirstInterval));
  }
}

void PlayerStatus::takeDamage(float amount) {
  if (dead || amount <= 0) return;
  markChanged();
  hitPoints -= amount;
  GameplayHub* hub = GameplayHub::get();
  if (hitPoints > 0) {
    if (hub) hub->bloodHitEffectManager();
    return;
  }
  hitPoints = 0;
  // Set before the hub is told, so any damage dealt from within that call returns at once.
  dead = true;
  if (hub) hub->level_fail_dailoug();
}

void PlayerStatus::heal(float amount) {
  if (hitPoints < 1 || amount <= 0) return;
  // Healing 30 at 90 of 100 stops at 100.
  hitPoints = std::min(hitPoints + amount, maximumHitPoints);
}

void PlayerStatus::readCrosshairColour() {
  PrefStore& p = engine().prefs();
  crosshairColor.r = p.getFloat("crosshair_Color_R");
  crosshairColor.g = p.getFloat("crosshair_Color_G");
  crosshairColor.b = p.getFloat("crosshair_Color_B");
}

void PlayerStatus::applyCrosshairColour() {
  readCrosshairColour();
  crosshairEnabled = true;
}

namespace {
int32_t addPoints(int32_t now, int32_t points, int32_t max) {
  // The sum is made in 64 bits so large values can't overflow before the clamp. With a maximum of
  // 100, 95 plus 10 gives 100 and 5 minus 20 gives 0; a negative maximum counts as 0, since the
  // clamp needs its bounds in order.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{now} + points, 0, std::max(max, 0)));
}
}  // namespace

void PlayerStatus::changeHunger(int32_t points) {
  setField(hungerPoints, addPoints(hungerPoints, points, maxHungerPoints));
}
void PlayerStatus::changeThirst(int32_t points) {
  setField(thirstPoints, addPoints(thirstPoints, points, maxThirstPoints));
}

void ScreenEffect::reflect(TypeBuilder<ScreenEffect>& b) {
  DW_FIELD(b, ScreenEffect, kind);
  DW_FIELD(b, ScreenEffect, LightReflect);
}
DW_REGISTER(ScreenEffect);

}  // namespace dw
