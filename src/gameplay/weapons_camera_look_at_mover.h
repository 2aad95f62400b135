// The weapon-choice camera of level 3: a rig that slides along a row of five
// guns while a slide button is held down, stops in front of each gun (whose
// trigger volume is tagged with its type), and lets the player pick it. The
// first pick is stored under "Primary_Weapon", the second under
// "Secondary_Weapon"; at the next frame the choice ends: the player's
// controls come back, the radio appears, the lying guns and the rig go away
// and the objective advances.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class InputControl;
class Text;

class WeaponsCamera_LookAtMover : public Component {
 public:
  float smoothOut_Value = 1;  // units per second along x
  bool leftButton_Pressed = false, RightButton_Pressed = false;
  bool moving = false;
  bool once = false;
  ObjRef left_button, rightButton;
  ObjRef control_buttons;
  ObjRef pickUp_button;
  ObjRef touchArea, movement_Buttons, movement_Joystick;
  ObjRef pickUpRadio;
  ObjRef fpsCamera;  // child 0 carries the camera kick
  Ref<Text> pickUp_Type;
  ObjRef shortGun, sniper, m4, m1911, smg;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<InputControl> ic;
  std::vector<ObjRef> camera_transformHelpers;

  static void reflect(TypeBuilder<WeaponsCamera_LookAtMover>& b);

  void onEnable() override;
  void update() override;
  void onTriggerEnter(Collider& other) override;

  // Buttons.
  void leftButton_Function();
  void rightButton_Function();
  void pickUpButton_Event();
  void disablePick_upButton();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  void setActive(const ObjRef& o, bool on, const char* what);
  void finish();
  std::string type() const;
};

// On a child of the rig: any collider entering its trigger volume shows the
// rig's pick-up button.
class GunTriggerDetector : public Component {
 public:
  static void reflect(TypeBuilder<GunTriggerDetector>&) {}
  void onTriggerEnter(Collider& other) override;
};

}  // namespace dw
