// Counts what the player gathers in a campaign level (wood from chopped
// trees, canteens drunk, food eaten) and turns the counts into the level's
// progress. In the water-and-food levels the task is done once at least 3
// canteens and 3 units of food have been consumed; the level's reaction then
// runs (and runs again on every later canteen or meal). In the tree levels
// every second unit of wood is one tree taken down; 5 trees fire the level's
// next step. Sits on "Resource Management System", where the food and drink
// items and the trees find it.
//
// Callers pass the new total (current total plus the increment); the
// operations store what they are given.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class PlayerStatus;
class Level_Mech_Handler_Script;
class Objective_levels;

class Resource_Management_System : public Component {
 public:
  int32_t totalWood_User = 0;
  int32_t totalCans_Used = 0;
  int32_t totalApples_Used = 0;  // units of food: an apple is 1, a piece of meat 3
  bool waterFull = false;
  bool foodFull = false;
  bool wolfSpawned = false;
  Ref<Gameplay_Script_Handler> gsh;
  ObjRef treeObjective;  // the tree-counter panel; its first child holds the text
  ObjRef wolf;
  ObjRef zombieInteract;
  ObjRef fpsCamera;
  ObjRef zombies_12;
  ObjRef wilsonGrave;
  int32_t treesTakenDown = 0;
  bool interactedWith_Zombie = false;
  bool lookAtZombies = false;
  Ref<PlayerStatus> fpsPlayer;
  // The raft task of level 20 (the object carrying `Raft_HintDetection`); its
  // `raftBool_once` is set by name, so this component does not depend on it.
  ObjRef rfts;
  Ref<Level_Mech_Handler_Script> lmhs;
  Ref<Objective_levels> objL;

  static void reflect(TypeBuilder<Resource_Management_System>& b);

  void start() override;
  void update() override;

  void setTotalWood_User(int32_t temp);
  int32_t getTotalWood_User() { return totalWood_User; }
  void saveData_Wood();
  int32_t loadData_Wood();
  void UpdateCans_Used(int32_t Can_No);
  void UpdateFood_Used(int32_t apple_No);

  // Timed routines.
  Routine zombieInteracted();
  Routine delayedResponse();

  // "Trees Taken Down = 3 / 5".
  static std::string treeCounterText(int32_t trees);
  static bool waterLevel(int level);
  static bool foodLevel(int level) { return waterLevel(level) || level == 9; }
  static bool treeLevel(int level);

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  int level() const;
  void refreshCounter();
  void advanceObjective();
  void stopSurvivalNeeds();
  void face(const ObjRef& target);
  void treeReaction(int level);
  // Both parts of the task are done; `waterPath` tells which call got there.
  void levelReaction(bool waterPath);
};

}  // namespace dw
