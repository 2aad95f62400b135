// Pick-up staging. Sits on an item's first child, with the trigger volume
// and the hint marker (the child's mesh renderer). When the player walks
// into the trigger, his movement stops, the view turns to the item (the
// handler's parent) and the pick-up button appears; once the item is used,
// one of the two refresh operations below hands the view and the controls
// back and removes the item 2 s later.
//
// Staging API for item components (food, drink, weapons):
// - the item is this handler's parent; staging begins on the player's
//   trigger entry and needs nothing from the item;
// - after a food or drink item is used, it calls
//   `objectDestroyed_RefreshEveryThing()`: the view turns to the parent of
//   `nextHintArea` (shown, when set), and after 2 s the camera kick, the look
//   pad, the pick-up button (off) and the move controls of the current
//   control type come back; then the item is destroyed;
// - after a weapon is taken, `objectDestroyed_RefreshEveryThing_New()`:
//   the view stays on the item, and after 2 s `nextHintArea` is shown, the
//   pick-up button goes off and the item is destroyed; look pad, move
//   controls and camera kick are left to the caller.
// Either may be called once per item; both end with the item destroyed.
#pragma once

#include "platform/runtime.h"

namespace dw {

class InputControl;

class NewPick_Up_Handler : public Component {
 public:
  ObjRef touchArea;
  ObjRef movement_Buttons;
  ObjRef movement_Joystick;
  ObjRef pickUp_Button;
  ObjRef fpsCamera;  // the camera rig; its first child carries the CameraKick
  ObjRef nextHintArea;  // may be unset
  Ref<InputControl> ic;
  bool lookAt_TheAbove_Thing = false;
  bool lookAt_OtherObjective = false;
  bool katana_look = false;  // declared for the scenes; not used

  static void reflect(TypeBuilder<NewPick_Up_Handler>& b);

  void onTriggerEnter(Collider& other) override;
  void update() override;

  void objectDestroyed_RefreshEveryThing();
  void objectDestroyed_RefreshEveryThing_New();

  // Timed routines.
  Routine delayed_Turn_on();
  Routine delayed_Turn_on2();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  void setCameraKick(bool on);
  bool usingJoystick();
};

}  // namespace dw
