// The first meeting with the wolf (level 5). Once the player has come
// within 4 units the interaction button is offered, and it stays offered if
// he walks away. Pressing it plays the wolf's howl in a 10 s cut scene;
// then the ally wolf takes over beside the player, completion trigger 4 is
// armed, the objective advances and this wolf's object is switched off.
#pragma once

#include <string>

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class Objective_levels;

class InteractWith_Wolf : public Component {
 public:
  ObjRef fps_Player;
  ObjRef interactionButton;
  ObjRef cut_Scene_Camera;
  ObjRef spawnPlayerArea;   // position and Euler angles for the cut-scene figure
  ObjRef spawnPlayer;       // the cut-scene figure of the player
  ObjRef wolfHelper;        // the ally wolf switched on after the cut scene
  ObjRef wolfHelper_Spawn;  // where the ally wolf is placed
  float totalDistance = 0;
  bool interacted = false;
  Ref<Gameplay_Script_Handler> gsh;
  std::string textToDisplay;  // help text shown after the cut scene
  Ref<Objective_levels> objL;  // taken from gsh when the level starts

  static void reflect(TypeBuilder<InteractWith_Wolf>& b);

  void start() override;
  void update() override;

  void interaction_Button_Mechs();
  Routine delayed_wolfAnimation();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
};

}  // namespace dw
