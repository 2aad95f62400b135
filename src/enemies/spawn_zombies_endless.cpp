/*
 * Alternates between a per-frame countdown and a timed routine. While the registry counts no one,
 * update() drains the slider and at zero starts delayed_ZombieSpawn(), which announces the wave
 * and creates it through spawnNow() and spawnZombies_area(). Three flags tie the two together:
 * onceSlider means the slider has been shown, once that a routine is under way, and once_spawn
 * that the ammunition supply is on. The routine clears them only after the wave exists, which arms
 * the next gap.
 */
#include "enemies/spawn_zombies_endless.h"

#include "gameplay/gameplay_script_handler.h"
#include "gameplay/spawn_weapon_type_ammo.h"
#include "platform/audio.h"
#include "platform/kit/combatant_registry.h"
#include "platform/prefs.h"
#include "platform/widgets.h"

namespace dw {

namespace {

using S = Spawn_Zombies_Endless;

// A full slider of 100 takes 4000 frames to drain, about 67 s at 60 frames a second and twice that
// at 30.
constexpr float kCountdownStep = 0.025f;  // per frame
constexpr float kFull = 100;
constexpr double kAnnouncement = 2;  // seconds from the siren to the wave

}  // namespace

void Spawn_Zombies_Endless::reflect(TypeBuilder<S>& b) {
  DW_FIELD(b, S, zombies);
  DW_FIELD(b, S, spawningAreas);
  DW_FIELD(b, S, slider_spawner);
  DW_FIELD(b, S, sirenSound);
  DW_FIELD(b, S, spawnAmmo);
  DW_FIELD(b, S, totalZombies_toSpawn);
  DW_FIELD(b, S, spawnZombies_ToSpawn);
  DW_FIELD(b, S, temp);
  DW_FIELD(b, S, previousTemp);
  DW_FIELD(b, S, npc_Reg);
  DW_FIELD(b, S, once);
  DW_FIELD(b, S, onceSlider);
  DW_FIELD(b, S, once_spawn);
  DW_FIELD(b, S, gsh);
  DW_FIELD(b, S, huntingMode);
  DW_OP(b, S, spawnNow);
  DW_OP(b, S, spawnZombies_area);
}
DW_REGISTER(Spawn_Zombies_Endless);

void Spawn_Zombies_Endless::start() {
  if (engine().prefs().getInt("huntingMode") == 1) huntingMode = true;
}

Slider* Spawn_Zombies_Endless::slider() const {
  SceneObject* o = slider_spawner.get();
  return o ? o->component<Slider>() : nullptr;
}

void Spawn_Zombies_Endless::setFill(const Color& c) {
  step("slider fill", [&] { slider_spawner->child(1)->child(0)->getComponent<Image>()->color = c; });
}

void Spawn_Zombies_Endless::setAmmoSupply(bool on) {
  step("spawnAmmo", [&] { spawnAmmo->getComponent<Spawn_WeaponType_Ammo>()->setEnabled(on); });
}

void Spawn_Zombies_Endless::update() {
  // Starts as true so that, if the registry cannot be read, the countdown stands still and no wave
  // is made.
  bool alive = true;
  step("npc_Reg", [&] { alive = npc_Reg->count() != 0; });
  if (alive) return;
  if (!onceSlider) {
    step("slider_spawner", [&] { slider_spawner->setActive(true); });
    onceSlider = true;
  }
  // spawnNow() sets One_wayStarted, so the supply stays off in the gap before the first wave.
  bool waveBefore = false;
  step("gsh", [&] { waveBefore = gsh->One_wayStarted; });
  if (!once_spawn && waveBefore) {
    once_spawn = true;
    setAmmoSupply(true);
  }
  Slider* s = slider();
  if (!s) return;
  s->setValue(s->value() - kCountdownStep);
  const float v = s->value();
  if (v > 10 && v < 50) setFill(Color::yellow());
  if (v < 10) setFill(Color::red());
  if (v == 0 && !once) {
    once = true;
    startRoutine(delayed_ZombieSpawn());
  }
}

Routine Spawn_Zombies_Endless::delayed_ZombieSpawn() {
  step("slider_spawner", [&] { slider_spawner->setActive(false); });
  step("sirenSound", [&] { sirenSound->getComponent<AudioSource>()->Play(); });
  // The refill comes before once is cleared; with the slider still at 0, update() would start a
  // second routine.
  if (Slider* s = slider()) s->setValue(kFull);
  setFill(Color::green());
  co_await waitSeconds(kAnnouncement);
  totalZombies_toSpawn = random().range(10, 20);
  spawnNow();
  once = false;
  onceSlider = false;
  if (once_spawn) {
    once_spawn = false;
    setAmmoSupply(false);
  }
}

void Spawn_Zombies_Endless::spawnNow() {
  step("gsh", [&] { gsh->One_wayStarted = true; });
  // The upper bound is exclusive: kinds 0 and 1 normally, 0 to 3 in the hunting mode, so that mode
  // needs four entries in zombies.
  const int32_t k = random().range(0, huntingMode ? 4 : 2);
  spawnZombies_ToSpawn = k;
  spawnZombies_area(k);
}

void Spawn_Zombies_Endless::spawnZombies_area(int32_t zombFaction) {
  if (zombFaction < 0 || static_cast<size_t>(zombFaction) >= zombies.size()) {
    logDebug(object().path() + ": no kind " + std::to_string(zombFaction) + " in zombies; no wave");
    return;
  }
  if (spawningAreas.empty()) {
    logDebug(object().path() + ": no spawningAreas; no wave");
    return;
  }
  const ObjRef kind = zombies[static_cast<size_t>(zombFaction)];
  for (int32_t i = 0; i < totalZombies_toSpawn; ++i) {
    temp = random().range(0, static_cast<int>(spawningAreas.size()));
    step("spawn", [&] {
      const SceneObject& area = *spawningAreas[static_cast<size_t>(temp)];
      engine().instantiate(kind, area.position(), area.rotation());
    });
  }
}

}  // namespace dw
