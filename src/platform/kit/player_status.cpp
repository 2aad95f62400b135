#include "platform/kit/player_status.h"

#include "platform/kit/hub.h"
#include "platform/prefs.h"

namespace dw {

namespace {
ComponentId g_hub;
}

void GameplayHub::set(Component* hub) { g_hub = hub ? hub->id() : ComponentId{}; }
GameplayHub* GameplayHub::get() { return dynamic_cast<GameplayHub*>(resolveComponent(g_hub)); }

void PlayerStatus::reflect(TypeBuilder<PlayerStatus>& b) {
  DW_FIELD(b, PlayerStatus, hitPoints);
  DW_FIELD(b, PlayerStatus, maximumHitPoints);
  DW_FIELD(b, PlayerStatus, crosshairEnabled);
  DW_FIELD(b, PlayerStatus, crosshairColor);
  DW_FIELD(b, PlayerStatus, dead);
  DW_OP(b, PlayerStatus, takeDamage);
  DW_OP(b, PlayerStatus, ApplyDamage);
  DW_OP(b, PlayerStatus, applyCrosshairColour);
}
DW_REGISTER(PlayerStatus);

void PlayerStatus::takeDamage(float amount) {
  if (dead || amount <= 0) return;
  hitPoints -= amount;
  GameplayHub* hub = GameplayHub::get();
  if (hitPoints > 0) {
    if (hub) hub->bloodHitEffectManager();
    return;
  }
  hitPoints = 0;
  dead = true;
  if (hub) hub->level_fail_dailoug();
}

void PlayerStatus::applyCrosshairColour() {
  PrefStore& p = engine().prefs();
  crosshairColor.r = p.getFloat("crosshair_Color_R");
  crosshairColor.g = p.getFloat("crosshair_Color_G");
  crosshairColor.b = p.getFloat("crosshair_Color_B");
  crosshairEnabled = true;
}

void ScreenEffect::reflect(TypeBuilder<ScreenEffect>& b) {
  DW_FIELD(b, ScreenEffect, kind);
  DW_FIELD(b, ScreenEffect, LightReflect);
}
DW_REGISTER(ScreenEffect);

}  // namespace dw
