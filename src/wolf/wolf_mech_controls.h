// The playable wolf: four on-screen buttons (run, walk, attack, jump) move
// Wilson forward along his own facing and play his clips. Turning is the
// wolf's touch look (RotateCamera_Wolf); this component never turns him.
//
// Run and walk are hold buttons that send "Down" on press and "Up" on
// release. Each frame resolves the flags in the order run, then walk: run
// and walk held together stand still, an attack stands still for its 1 s,
// a jump keeps the forward motion.
#pragma once

#include <string>

#include "platform/runtime.h"

namespace dw {

class Wolf_Mech_Controls : public Component {
 public:
  ObjRef wolf_Player;              // the wolf itself; set to this object when the level starts
  ObjRef attack_Button_Canavas;    // its Button is made non-interactable during an attack
  float walkSpeed = 0;             // units per second
  float runSpeed = 0;
  bool noInteraction = false;      // no button is active: the idle clip is due
  bool runButton = false;
  bool walkButton = false;
  bool attackButton = false;       // an attack is in progress (1 s)
  bool jumpButton = false;         // a jump is in progress (the jump clip's length)
  bool alreadyCalled = false;      // the idle clip was started for this idle period

  static void reflect(TypeBuilder<Wolf_Mech_Controls>& b);

  void start() override;
  void update() override;

  void runButton_State(std::string tmp);
  void walkButton_State(std::string tmp);
  void attackButton_State();
  void jumpButton_State();
  void callIdleAnimation();

  Routine delayedAttacking_Anim();
  Routine jumpDelay();

 private:
  void moveState(const char* clip, bool& held, const std::string& tmp);
  void play(const char* clip);
  bool playing(const char* clip) const;
  void setAttackInteractable(bool on);
};

}  // namespace dw
