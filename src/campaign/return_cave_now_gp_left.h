// The nightfall marker: the goal of a "Return to the cave" objective in the
// middle of a level. Within 3 m of the player it lets the sun set fast, turns
// the level to night, puts the player back at the level's start point,
// advances the objective and, in levels 11, 26 and 33, starts the torch task
// and the night's zombie attack.
#pragma once

#include <vector>

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class LevelTimer_System;
class Level_Mech_Handler_Script;
class InputControl;
class Objective_levels;
class TextMesh;

class Return_Cave_Now_GP_Left : public Component {
 public:
  ObjRef fps_player;
  ObjRef canvasObject;
  ObjRef otherCamera;
  ObjRef torches;
  float total_distance_Player = 0;
  bool once = false;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<LevelTimer_System> lts;
  Ref<Level_Mech_Handler_Script> lms;
  Ref<InputControl> ic;
  // Entry 0 carries the torch counter, entries 1 to 4 one torch each.
  std::vector<ObjRef> torchInteractablity;
  Ref<Objective_levels> objL;  // copied from the gameplay controller when the level starts

  static void reflect(TypeBuilder<Return_Cave_Now_GP_Left>& b);

  void awake() override;
  void start() override;
  void update() override;

  // Timed routines.
  Routine delayedFind();
  Routine delayedComplete();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  int level() const;
  void enableTorchTask();
  Ref<TextMesh> label_;
};

}  // namespace dw
