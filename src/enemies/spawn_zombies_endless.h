// The endless modes' wave spawner. While no registered character lives it
// counts the slider down by 0.025 a frame (not scaled by frame time); at 0 it
// hides the slider, sounds the siren and, 2 s later, creates a wave of 10 to
// 19 copies of one kind (of 2, or of 4 in the hunting mode) at randomly
// chosen spawn areas. From the second gap on, the ammunition supply is
// switched on while the field is empty and off again when the wave comes.
#pragma once

#include <vector>

#include "platform/runtime.h"

namespace dw {

class CombatantRegistry;
class Gameplay_Script_Handler;
class Slider;

class Spawn_Zombies_Endless : public Component {
 public:
  std::vector<ObjRef> zombies;
  std::vector<ObjRef> spawningAreas;
  ObjRef slider_spawner;  // its child 1's child 0 carries the fill image
  ObjRef sirenSound;
  ObjRef spawnAmmo;
  int32_t totalZombies_toSpawn = 0;
  int32_t spawnZombies_ToSpawn = 0;
  int32_t temp = 0;
  int32_t previousTemp = 0;  // not read
  Ref<CombatantRegistry> npc_Reg;
  bool once = false;
  bool onceSlider = false;
  bool once_spawn = false;
  Ref<Gameplay_Script_Handler> gsh;
  bool huntingMode = false;

  static void reflect(TypeBuilder<Spawn_Zombies_Endless>& b);

  void start() override;
  void update() override;

  Routine delayed_ZombieSpawn();
  void spawnNow();
  void spawnZombies_area(int32_t zombFaction);

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  void setAmmoSupply(bool on);
  void setFill(const Color& c);
  Slider* slider() const;
  int32_t spreecounter = 0;  // not read
};

}  // namespace dw
