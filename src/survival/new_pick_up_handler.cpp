/*
 * Takes the controls from the player at an item and gives the view to the camera. Entering the
 * trigger hides the touch controls, shows the pick-up button and sets a flag that makes update aim
 * the camera at the item each frame. Once the item is used, one of two operations starts a routine
 * that waits, clears that flag and destroys the item.
 */
#include "survival/new_pick_up_handler.h"

#include "controls/camera_kick.h"
#include "controls/input_control.h"
#include "platform/kit/touch_stick.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace dw {

namespace {
using H = NewPick_Up_Handler;
constexpr double kHandBack = 2;  // seconds from use to the controls coming back
}  // namespace

void NewPick_Up_Handler::reflect(TypeBuilder<H>& b) {
  b.quietUpdates();
  DW_FIELD(b, H, touchArea);
  DW_FIELD(b, H, movement_Buttons);
  DW_FIELD(b, H, movement_Joystick);
  DW_FIELD(b, H, pickUp_Button);
  DW_FIELD(b, H, fpsCamera);
  DW_FIELD(b, H, nextHintArea);
  DW_FIELD(b, H, ic);
  DW_FIELD(b, H, lookAt_TheAbove_Thing);
  DW_FIELD(b, H, lookAt_OtherObjective);
  DW_FIELD(b, H, katana_look);
  DW_OP(b, H, objectDestroyed_RefreshEveryThing);
  DW_OP(b, H, objectDestroyed_RefreshEveryThing_New);
}
DW_REGISTER(NewPick_Up_Handler);

void NewPick_Up_Handler::setCameraKick(bool on) {
  step("CameraKick", [&] { fpsCamera->child(0)->getComponent<CameraKick>()->setEnabled(on); });
}

// Stays false when `ic` is missing, so callers then fall back to the movement buttons.
bool NewPick_Up_Handler::usingJoystick() {
  bool joystick = false;
  step("ic", [&] { joystick = ic->using_joyStick; });
  return joystick;
}

void NewPick_Up_Handler::onTriggerEnter(Collider& other) {
  if (!other.object().compareTag("Player")) return;
  setCameraKick(false);
  if (MeshRenderer* marker = object().component<MeshRenderer>()) marker->setEnabled(false);
  lookAt_TheAbove_Thing = true;
  step("pickUp_Button", [&] { pickUp_Button->setActive(true); });
  step("touchArea", [&] { touchArea->setActive(false); });
  const bool joystick = usingJoystick();
  // Inputs still held are let go here, before the controls that would report their release are
  // hidden below.
  step("ic", [&] {
    InputControl& in = *ic;
    in.forward_button_Up();
    in.sprintButton_Up();
    if (joystick) {
      in.left_button_Up();
      in.right_button_Up();
      in.back_button_Up();
    }
  });
  if (joystick) {
    // The stick is released while its object is still active.
    step("movement stick", [&] { ic->joystickValue->release(); });
    step("movement_Joystick", [&] { movement_Joystick->setActive(false); });
  } else {
    step("movement_Buttons", [&] { movement_Buttons->setActive(false); });
  }
}

void NewPick_Up_Handler::update() {
  if (lookAt_TheAbove_Thing)
    step("look at item", [&] {
      // Without a parent there is no item to face, and the camera keeps its direction.
      if (SceneObject* item = object().parentPtr()) fpsCamera->lookAt(item->position());
    });
  // Runs after the item's lookAt, so while both flags are set the next hint wins. That is the case
  // during the wait in delayed_Turn_on.
  if (lookAt_OtherObjective && nextHintArea)
    step("look at next hint", [&] { fpsCamera->lookAt(nextHintArea->parent()->position()); });
}

// Turns the view to the next hint at once, while the controls come back only after the wait.
void NewPick_Up_Handler::objectDestroyed_RefreshEveryThing() {
  lookAt_OtherObjective = true;
  if (nextHintArea) nextHintArea->setActive(true);
  startRoutine(delayed_Turn_on());
}

Routine NewPick_Up_Handler::delayed_Turn_on() {
  co_await waitSeconds(kHandBack);
  setCameraKick(true);
  lookAt_TheAbove_Thing = false;
  step("pickUp_Button", [&] { pickUp_Button->setActive(false); });
  step("touchArea", [&] { touchArea->setActive(true); });
  // Asked again after the wait, so the control shown follows the setting as it is now, not as it
  // was on entering.
  if (usingJoystick())
    step("movement_Joystick", [&] { movement_Joystick->setActive(true); });
  else
    step("movement_Buttons", [&] { movement_Buttons->setActive(true); });
  // Destroys the item this handler hangs under, so it comes after every step that hands control
  // back.
  engine().destroy(object().parent());
}

// Keeps the camera on the item during the wait and never sets lookAt_OtherObjective, so the view
// is not drawn to the next hint.
void NewPick_Up_Handler::objectDestroyed_RefreshEveryThing_New() {
  lookAt_TheAbove_Thing = true;
  startRoutine(delayed_Turn_on2());
}

// Differs from delayed_Turn_on: the next hint appears only after the wait, and the camera kick,
// touch area and movement controls are left as they are.
Routine NewPick_Up_Handler::delayed_Turn_on2() {
  co_await waitSeconds(kHandBack);
  if (nextHintArea) nextHintArea->setActive(true);
  lookAt_TheAbove_Thing = false;
  step("pickUp_Button", [&] { pickUp_Button->setActive(false); });
  engine().destroy(object().parent());
}

}  // namespace dw
