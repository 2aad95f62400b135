// An object with hit points that the player's weapons break; mostly the
// choppable tree. Damage counts only while the player has the melee weapon
// (slot 8) selected. Each counted blow on a tree shows "+1 Wood" for 0.5 s
// and adds one unit of wood; when the hit points are used up, the object
// breaks (breaking sound, colliders off), plays "Chop Down", saves the wood
// and is destroyed 4 s later. Objects whose name lacks "Tree" break by
// vanishing (renderer and box collider off) and need their references from
// the scene.
#pragma once

#include "platform/runtime.h"

namespace dw {

class InputControl;
class Resource_Management_System;
class Gameplay_Script_Handler;

class BreakableObject : public Component {
 public:
  float hitPoints = 150;  // may go below 0
  bool broken = false;
  bool treeFell = false;  // not read
  bool once = false;      // the fall has started
  ObjRef myTransform;
  ObjRef tree_text;  // the resource pop-up
  Ref<InputControl> ic;
  Ref<Resource_Management_System> rms;
  Ref<Gameplay_Script_Handler> gsh;

  static void reflect(TypeBuilder<BreakableObject>& b);
  void start() override;
  void update() override;

  void ApplyDamage(float damage);

  // Timed routines.
  Routine delayed_textDisplay();
  Routine delayedFall_Tree();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  bool isTree() const;
  void breakNow();
};

}  // namespace dw
