// The level setup table: turns the one campaign scene into one of its 35
// levels. When the level starts it tells whether the level is played as the
// wolf, places the player (or the wolf) at the level's start point and applies
// the level's row: objects on and off, the sun and the day-night timer, the
// hunger and thirst rules, and timed releases of zombies and buffalo. Later in
// the level it releases zombie groups and spawns buffalo on request.
#pragma once

#include <vector>

#include "platform/runtime.h"

namespace dw {

class LevelTimer_System;
class Gameplay_Script_Handler;
class PlayerStatus;
class WaypointRoute;

class Level_Mech_Handler_Script : public Component {
 public:
  Ref<LevelTimer_System> lts;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<PlayerStatus> fpsPlayer;
  std::vector<Ref<WaypointRoute>> wayPointGroup;  // the buffalo routes
  ObjRef buffalo;                                 // copied and re-routed by spawnBuffalo_Function
  int32_t spawnWapoint = 0;                       // route index of the last spawn
  ObjRef fpsBody, otherBody, fpsWeapons;          // declared for the scenes; not used
  ObjRef wolf_MainCamera;
  ObjRef fpsPlayerMainObject;
  ObjRef wolf;
  ObjRef wolfHelper;
  ObjRef directionalLight;
  ObjRef buffalo_wolf;
  ObjRef campFire;
  ObjRef zombieKill_wolf_17;
  ObjRef zombieKill_wolf_35;
  ObjRef rainStorm;
  ObjRef axe;
  ObjRef torch;
  ObjRef lightening;
  ObjRef hurtWolf;
  ObjRef wolfBurialGround;
  std::vector<int32_t> wolfLevels;             // levels played as the wolf
  bool wolfUsed_levels = false;                // the level is played as the wolf; set on the level's first frame
  std::vector<ObjRef> levelStarting_position;  // entry L-1 starts level L (17 and 35 share entry 16)
  std::vector<ObjRef> zombiesParent_level;     // zombie groups, released by switching them on

  static void reflect(TypeBuilder<Level_Mech_Handler_Script>& b);

  void start() override;

  bool wolfControlsCheck();
  // Moves the player (or the wolf) to the level's start point; only the position.
  void levelStarting_Position();
  // Applies the level's row of the setup table.
  void selectedLevel_Timings();
  void SpawnZombies(int32_t arraryIndex, float delay);
  // Copies `buffalo` at the start of a random route, then gives `buffalo` that route.
  void spawnBuffalo_Function();

  // Timed routines.
  Routine delayed_ZombieSpawn(int32_t indexNumber, float delay);
  Routine delayed_Wolf_Zombie_Spawn();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  Ref<Gameplay_Script_Handler> controller() const;
  int level() const;
  void moveToStart(ObjRef& body, int entry);
  void setActive(ObjRef& obj, bool on, const char* what);
  // The recurring blocks of the table.
  void day(float dividing, float night, float delay);
  void night();
  void survivalRates();
  void playerStatus(bool on);
  void hungerAndThirst(bool on);
  void addPoints(int32_t thirst, int32_t hunger);
  void crosshairOff();
  void hudBarsOff();
  void ambientLight(float intensity);
  void advanceWithArrow();
  void logSetup();
};

}  // namespace dw
