// The kit's player status: health with damage and death, the crosshair and,
// where a level asks for it, hunger and thirst.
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

  static void reflect(TypeBuilder<PlayerStatus>& b);

  // Hurts the living player: flashes the blood effect; at zero ends the level.
  void takeDamage(float amount);
  void ApplyDamage(float amount) { takeDamage(amount); }
  // Reads the stored crosshair colour and shows the crosshair.
  void applyCrosshairColour();
};

// A full-screen camera effect (blood hit, rain); `LightReflect` is its strength.
class ScreenEffect : public Component {
 public:
  std::string kind;  // "blood", "rain", "glass"
  float LightReflect = 0;
  static void reflect(TypeBuilder<ScreenEffect>& b);
};

}  // namespace dw
