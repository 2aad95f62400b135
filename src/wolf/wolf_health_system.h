// The playable wolf's health and eating. The health bar (a slider, full at
// 100) is shown in levels 17 and 35 and falls under zombie blows; when a
// shown bar reaches 0 the level fails, as it does when the player dies.
// Meat (an object whose root is tagged "Wolf Meat") entering the wolf's
// trigger is eaten: in level 9 one piece feeds the camp, in level 30 the
// second eaten buffalo ends the hunt.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class Objective_levels;
class Resource_Management_System;

class WolfHealth_System : public Component {
 public:
  ObjRef healthBar;     // carries the Slider
  ObjRef meatIn_mouth;  // shown after eating
  Ref<Gameplay_Script_Handler> gsh;
  int32_t bullsKilled = 0;  // buffalo eaten in level 30
  bool meatEating = false;  // the eating clip is playing
  bool once = false;        // an eating is under way (or, outside level 30, has happened)
  Ref<Objective_levels> objL;  // taken from gsh when the level starts
  Ref<Resource_Management_System> rms;

  static void reflect(TypeBuilder<WolfHealth_System>& b);

  void start() override;
  void onTriggerEnter(Collider& other) override;

  void applyDamage(int32_t damage);
  void healthBar_Inialization();

  Routine eatingRoutine();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  int level() const;
  void releaseMoveButtons();
  void finishEating();
  bool failed_ = false;  // the level-fail call for an empty bar was made
};

}  // namespace dw
