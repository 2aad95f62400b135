// The kit's player status: health with damage and death, the crosshair and,
// where a level asks for it, hunger and thirst.
//
// Survival model (per frame, while the component is enabled and the player
// lives): with hunger on and `hungerInterval` above 0, the hunger points grow
// by 1 every `hungerInterval` seconds of game time up to `maxHungerPoints`;
// while they are full, the player loses `starveDmgAmt` hit points every
// `starveInterval` seconds, through `takeDamage`. Thirst works the same with
// its own settings. Damage amounts count by size: scenes write them either
// way round (-3 and 3 both hurt by 3). An interval of 0 stops that clock.
#pragma once

#include "platform/runtime.h"

namespace dw {

class PlayerStatus : public Component {
 public:
  float hitPoints = 100;
  float maximumHitPoints = 100;
  bool crosshairEnabled = false;
  Color crosshairColor = Color::white();
  bool dead = false;

  bool usePlayerHunger = false;
  bool usePlayerThirst = false;
  int32_t hungerPoints = 0;
  int32_t maxHungerPoints = 100;
  float hungerInterval = 7;   // seconds per hunger point
  float starveInterval = 3;   // seconds between damage while starving
  float starveDmgAmt = 1;     // hit points lost each time
  int32_t thirstPoints = 0;
  int32_t maxThirstPoints = 100;
  float thirstInterval = 7;
  float thirstDmgInterval = 3;
  float thirstDmgAmt = 1;

  static void reflect(TypeBuilder<PlayerStatus>& b);

  void update() override;

  // Hurts the living player: flashes the blood effect; at zero ends the level.
  void takeDamage(float amount);
  void ApplyDamage(float amount) { takeDamage(amount); }
  // Restores hit points up to the maximum; a player below 1 hit point is
  // beyond help and stays as he is.
  void heal(float amount);
  // Reads the stored crosshair colour and shows the crosshair.
  void applyCrosshairColour();
  // Add points (negative to remove), kept within 0 and the maximum.
  void changeHunger(int32_t points);
  void changeThirst(int32_t points);

 private:
  // Game seconds since the last point and since the last damage.
  double hungerClock_ = 0, starveClock_ = 0, thirstClock_ = 0, thirstDmgClock_ = 0;
};

// A full-screen camera effect (blood hit, rain); `LightReflect` is its strength.
class ScreenEffect : public Component {
 public:
  std::string kind;  // "blood", "rain", "glass"
  float LightReflect = 0;
  static void reflect(TypeBuilder<ScreenEffect>& b);
};

}  // namespace dw
