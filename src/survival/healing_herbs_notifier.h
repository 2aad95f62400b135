// The healing-herb spot of level 22: the first time the player comes within
// 4 m, the herb button appears (once per level load). Pressing it gathers the
// herbs: the HUD goes for 3 s, then the objective advances and the level's
// completion trigger (21) is armed.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class Objective_levels;

class HealingHerbs_Notifier : public Component {
 public:
  ObjRef fpsPlayer;
  ObjRef interactionButtons;  // the herb button
  ObjRef canvasObject;        // found 2 s after the start
  float totalDistance = 0;
  bool once = false;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<Objective_levels> objL;  // taken from gsh when the level starts

  static void reflect(TypeBuilder<HealingHerbs_Notifier>& b);
  void start() override;
  void update() override;

  void interactionButton_Herbs();

  // Timed routines.
  Routine delayedFind();
  Routine delayed_herbs_Show();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
};

}  // namespace dw
