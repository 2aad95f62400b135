// Story beats: single moments of the campaign staged with trigger volumes,
// camera turns, fades and voice lines, each advancing the objective when it
// is over. The level-3 trigger at the plane wreckage, the chain of hint
// areas, the burial of the wolf (level 32) and the farewell at its grave
// (level 34).
#pragma once

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class Objective_levels;

// In level 3 each entry of the player completes the current objective.
class Change_Objective_Level2 : public Component {
 public:
  Ref<Gameplay_Script_Handler> gsh;

  static void reflect(TypeBuilder<Change_Objective_Level2>& b);

  void onTriggerEnter(Collider& other) override;
};

// One area of a hint chain: entering it switches on the next one. The last
// area, named "Final", holds the camera on the goal for 2 s.
class Spawn_Next_HintArea : public Component {
 public:
  ObjRef nextObjective;
  ObjRef lookAt_Objective;
  ObjRef lockCamera;  // the player's camera; child 0 carries the camera kick
  bool once = false;  // the camera is held on lookAt_Objective

  static void reflect(TypeBuilder<Spawn_Next_HintArea>& b);

  void update() override;
  void onTriggerEnter(Collider& other) override;

  Routine delayed_levelObjective();
};

// The burial spot: the player walking in plays the burial (6 s), a fade
// (2 s), and leaves the grave.
class BurialGround_Stuff : public Component {
 public:
  ObjRef fadeInEffect;
  ObjRef reverseRescueAnimation_GB;
  ObjRef buiredWOlf;
  ObjRef fpsCamera;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<Objective_levels> objL;

  static void reflect(TypeBuilder<BurialGround_Stuff>& b);

  void start() override;
  void onTriggerEnter(Collider& other) override;

  Routine delayed_TriggerEnter();

 private:
  bool started_ = false;
};

// The farewell at the wolf's grave: the button shows below 3 m; the speech
// (15 s), a fade (5 s) and the fade played backwards (1 s), then the
// objective moves on.
class WilsonGoodBye_SpeechStuff : public Component {
 public:
  ObjRef fpsPlayer;
  ObjRef interactButton;
  ObjRef fpsCamera;
  ObjRef fadeEffect;  // carries an animator whose speed is reversed to fade back in
  ObjRef leveCompleteStuff;
  Ref<Gameplay_Script_Handler> gsh;
  bool once = false;
  float totalDistance = 0;

  static void reflect(TypeBuilder<WilsonGoodBye_SpeechStuff>& b);

  void update() override;

  void interact_Button();
  Routine delayedFadeEffect();

 private:
  bool speaking_ = false;
};

}  // namespace dw
