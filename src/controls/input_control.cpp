/*
 * Merges on-screen handler flags, the touch stick and the engine's axes and buttons into one set
 * of public fields. awake resolves the input names and start finds the player status; update needs
 * both before it maps anything. The order inside update matters: direction holds settle before
 * they become axes, and firing comes after the stick so that it has the last word on sprint. Some
 * handlers write final state that update leaves alone, such as crouchHold and useHold; others set
 * requests, such as fire_gun_now and zooming_now, that update combines with the gamepad and mouse.
 */
#include "controls/input_control.h"

#include <cmath>

#include "controls/rotate_camera.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/animation.h"
#include "platform/input.h"
#include "platform/kit/player_status.h"
#include "platform/kit/touch_stick.h"
#include "platform/prefs.h"

namespace dw {

namespace {

using IC = InputControl;

// Runs one step; a missing object ends that step only.
template <class F>
void step(const char* what, F&& fn) {
  engine().guarded(what, fn);
}

}  // namespace

Vec3 applyDeadzone(Vec3 stick, float deadzone) {
  Vec3 v{stick.x, stick.y, 0};
  float m = v.length();
  // The test for zero length matters when the dead zone is 0, where the first test lets a centred
  // stick through to a division by its length.
  if (m < deadzone || m == 0) return {};
  // A dead zone of exactly 1 would make the divisor below zero.
  if (deadzone >= 1) return {};
  // Keeps the direction and rescales only the length: with a dead zone of 0.25, (0.5, 0) becomes
  // 0.25 / 0.75 = 0.33 along x. Lengths above 1 are not cut, so (1, 1), 1.41 long, comes out 1.55
  // long.
  return v / m * ((m - deadzone) / (1 - deadzone));
}

void InputControl::reflect(TypeBuilder<InputControl>& b) {
  DW_FIELD(b, IC, PlayerStatusComponent);
  DW_FIELD(b, IC, fireHold);
  DW_FIELD(b, IC, reloadPress);
  DW_FIELD(b, IC, fireModePress);
  DW_FIELD(b, IC, jumpHold);
  DW_FIELD(b, IC, jumpPress);
  DW_FIELD(b, IC, crouchHold);
  DW_FIELD(b, IC, proneHold);
  DW_FIELD(b, IC, sprintHold);
  DW_FIELD(b, IC, zoomHold);
  DW_FIELD(b, IC, leanLeftHold);
  DW_FIELD(b, IC, leanRightHold);
  DW_FIELD(b, IC, useHold);
  DW_FIELD(b, IC, holsterPress);
  DW_FIELD(b, IC, dropPress);
  DW_FIELD(b, IC, bulletTimePress);
  DW_FIELD(b, IC, moveHold);
  DW_FIELD(b, IC, movePress);
  DW_FIELD(b, IC, throwHold);
  DW_FIELD(b, IC, helpPress);
  DW_FIELD(b, IC, pausePress);
  DW_FIELD(b, IC, restartHold);
  DW_FIELD(b, IC, exitHold);
  DW_FIELD(b, IC, switchval);
  DW_FIELD(b, IC, selectNextPress);
  DW_FIELD(b, IC, selectPrevPress);
  DW_FIELD(b, IC, selectWeap1Press);
  DW_FIELD(b, IC, selectWeap2Press);
  DW_FIELD(b, IC, selectWeap3Press);
  DW_FIELD(b, IC, selectWeap4Press);
  DW_FIELD(b, IC, selectWeap5Press);
  DW_FIELD(b, IC, selectWeap6Press);
  DW_FIELD(b, IC, selectWeap7Press);
  DW_FIELD(b, IC, selectWeap8Press);
  DW_FIELD(b, IC, selectWeap9Press);
  DW_FIELD(b, IC, selectWeap0Press);
  DW_FIELD(b, IC, mouseWheel);
  DW_FIELD(b, IC, leftHold);
  DW_FIELD(b, IC, rightHold);
  DW_FIELD(b, IC, forwardHold);
  DW_FIELD(b, IC, backHold);
  DW_FIELD(b, IC, moveXButton);
  DW_FIELD(b, IC, moveYButton);
  DW_FIELD(b, IC, deadzone);
  DW_FIELD(b, IC, moveInput);
  DW_FIELD(b, IC, lookInput);
  DW_FIELD(b, IC, moveX);
  DW_FIELD(b, IC, moveY);
  DW_FIELD(b, IC, lookX);
  DW_FIELD(b, IC, lookY);
  DW_FIELD(b, IC, xboxDpadLeftHold);
  DW_FIELD(b, IC, xboxDpadRightHold);
  DW_FIELD(b, IC, xboxDpadUpHold);
  DW_FIELD(b, IC, xboxDpadDownHold);
  DW_FIELD(b, IC, xboxDpadLeftPress);
  DW_FIELD(b, IC, xboxDpadRightPress);
  DW_FIELD(b, IC, xboxDpadUpPress);
  DW_FIELD(b, IC, xboxDpadDownPress);
  DW_FIELD(b, IC, game_started_guards);
  DW_FIELD(b, IC, game_started_animation);
  DW_FIELD(b, IC, fire_gun_now);
  DW_FIELD(b, IC, zooming_now);
  DW_FIELD(b, IC, change_weapon_now);
  DW_FIELD(b, IC, sprint_now);
  DW_FIELD(b, IC, axe_equipt);
  DW_FIELD(b, IC, using_joyStick);
  DW_FIELD(b, IC, joystickValue);
  DW_FIELD(b, IC, rc);
  DW_FIELD(b, IC, sniperEnabled);
  DW_FIELD(b, IC, gsh);

  DW_OP(b, IC, left_button_Down);
  DW_OP(b, IC, left_button_Up);
  DW_OP(b, IC, right_button_Down);
  DW_OP(b, IC, right_button_Up);
  DW_OP(b, IC, forward_button_Down);
  DW_OP(b, IC, forward_button_Up);
  DW_OP(b, IC, back_button_Down);
  DW_OP(b, IC, back_button_Up);
  DW_OP(b, IC, sprintButton_Down);
  DW_OP(b, IC, sprintButton_Up);
  DW_OP(b, IC, fire_gun_down);
  DW_OP(b, IC, fire_gun_up);
  DW_OP(b, IC, zoom_toggle_Pressed);
  DW_OP(b, IC, crouch_Button_Down);
  DW_OP(b, IC, crouch_Button_Up);
  DW_OP(b, IC, holster_weapon);
  DW_OP(b, IC, reload_gun);
  DW_OP(b, IC, useHoldPressed);
  DW_OP(b, IC, pickUp_Pressed);
  DW_OP(b, IC, useHoldUp);
  DW_OP(b, IC, all_buttonsUP);
  DW_OP(b, IC, change_weapon);
  DW_OP(b, IC, change_weapon2);
  DW_OP(b, IC, change_weapon_button);
  DW_OP(b, IC, get_weapon);
  DW_OP(b, IC, AccelerateInput);
}
DW_REGISTER(InputControl);

void InputControl::awake() {
  Input& in = engine().input();
  // The list fills Ids by position, axes first and then buttons, so it must follow the order in
  // which the struct declares its members. All of them are ints, so a swapped pair would still
  // compile and read the wrong input.
  ids_ = {in.axisId("Joystick Move X"), in.axisId("Joystick Move Y"), in.axisId("Joystick Look X"),
          in.axisId("Joystick Look Y"), in.axisId("Mouse X"),         in.axisId("Mouse Y"),
          in.axisId("Xbox R Trigger"),  in.axisId("Xbox L Trigger"),  in.axisId("Xbox Dpad X"),
          in.axisId("Xbox Dpad Y"),     in.buttonId("Fire"),          in.buttonId("Zoom"),
          in.buttonId("Fire Mode"),     in.buttonId("Jump"),          in.buttonId("Prone"),
          in.buttonId("Lean Left"),     in.buttonId("Lean Right"),    in.buttonId("Drop Weapon"),
          in.buttonId("Bullet Time"),   in.buttonId("Move Object"),   in.buttonId("Throw Object"),
          in.buttonId("Help"),          in.buttonId("Restart"),       in.buttonId("Exit")};
}

// Replaces whatever the scene put in the field with the status found on this object; without one,
// update stops at its first check each frame.
void InputControl::start() { PlayerStatusComponent = getComponent<PlayerStatus>(); }

// ---- the per-frame mapping ----------------------------------------------------

void InputControl::update() {
  // 1. No status, or the kit restarting: no firing, everything else frozen.
  const PlayerStatus* status = PlayerStatusComponent.peek();
  if (!status || status->restarting) {
    fireHold = false;
    return;
  }
  Input& in = engine().input();

  // 2. The movement stick drives the direction holds.
  if (using_joyStick) step("joystickValue", [&] { mapStick(); });

  // 3. Button axes.
  moveXButton = leftHold && !rightHold ? -1.0f : rightHold && !leftHold ? 1.0f : 0.0f;
  // Opposite holds cancel out: forward and back together give 0, as neither does.
  moveYButton = forwardHold && !backHold ? 1.0f : backHold && !forwardHold ? -1.0f : 0.0f;

  // 4, 5. Gamepad sticks through the radial dead zone.
  moveInput = applyDeadzone({in.axis(ids_.moveX), in.axis(ids_.moveY), 0}, deadzone);
  lookInput = applyDeadzone({in.axis(ids_.lookX), in.axis(ids_.lookY), 0}, deadzone);

  // 6, 7. Final axes; the sums are not clamped.
  moveX = moveXButton + moveInput.x;
  // Button and stick add up, so forwardHold with a fully raised gamepad stick gives 2.
  moveY = moveYButton + moveInput.y;
  lookX = in.axisRaw(ids_.mouseX) + AccelerateInput(lookInput.x);
  lookY = in.axisRaw(ids_.mouseY) + AccelerateInput(lookInput.y);

  // 8. Fire. Holstered, the on-screen button does not fire; "Fire" still does.
  if (in.axisRaw(ids_.rTrigger) > 0.1f || in.button(ids_.fire) || (fire_gun_now && !holsterPress)) {
    // Runs every frame while firing lasts, after mapStick, so a full forward push that has just
    // set sprintHold loses to the trigger in the same frame.
    fireHold = true;
    sprintHold = false;
  } else {
    fireHold = false;
  }

  // 9. Zoom.
  zoomHold = in.axisRaw(ids_.lTrigger) > 0.1f || in.button(ids_.zoom) || zooming_now;

  // 10, 11. D-pad holds and one-frame edges.
  mapDpad(in.axis(ids_.dpadX), xboxDpadRightHold, xboxDpadLeftHold, xboxDpadRightPress, xboxDpadLeftPress,
          xbdpRstate, xbdpLstate);
  mapDpad(in.axis(ids_.dpadY), xboxDpadUpHold, xboxDpadDownHold, xboxDpadUpPress, xboxDpadDownPress, xbdpUstate,
          xbdpDstate);

  // 12. Named buttons.
  fireModePress = in.buttonDown(ids_.fireMode);
  jumpHold = in.button(ids_.jump);
  jumpPress = in.buttonDown(ids_.jump);
  proneHold = in.button(ids_.prone);
  leanLeftHold = in.button(ids_.leanLeft);
  leanRightHold = in.button(ids_.leanRight);
  dropPress = in.buttonDown(ids_.drop);
  bulletTimePress = in.buttonDown(ids_.bulletTime);
  moveHold = in.button(ids_.moveObject);
  movePress = in.buttonDown(ids_.moveObject);
  throwHold = in.button(ids_.throwObject);
  helpPress = in.buttonDown(ids_.help);
  restartHold = in.button(ids_.restart);
  exitHold = in.button(ids_.exit);
}

// The order matters: a sideways deflection cancels a sprint that a full
// forward deflection then sets again, and forward_button_Up leaves sprintHold
// alone, so a stick sprint lasts while the stick stays above 0.3.
void InputControl::mapStick() {
  // The stick is fetched before any flag is written, so a missing one leaves the direction holds
  // at their last values.
  TouchStickInput& stick = *joystickValue;
  const float h = stick.horizontal, v = stick.vertical;
  const bool r = stick.released;
  if (h < -0.2f && !r) {
    leftHold = true;
    // Also drops forwardHold, which the forward test below restores if v is above 0.3. At h =
    // -0.5, v = 0.5 the result is left and forward without sprint.
    sprintButton_Up();
  } else {
    leftHold = false;
  }
  if (h > 0.2f && !r) {
    rightHold = true;
    sprintButton_Up();
  } else {
    rightHold = false;
  }
  if (v > 0.3f && !r)
    forward_button_Down();
  else
    forward_button_Up();
  // Between 0.3 and 0.8 sprint is neither set nor cleared here: easing a straight push from 0.9 to
  // 0.5 keeps it, while starting at 0.5 does not begin it.
  if (v > 0.8f && !r) sprintButton_Down();
  if (v < -0.3f && !r) {
    backHold = true;
    sprintButton_Up();
  } else {
    backHold = false;
  }
  // On release the tests above clear only the direction holds; this call is what ends a sprint.
  if (r) {
    sprintButton_Up();
    leftHold = rightHold = forwardHold = backHold = false;
  }
}

// Positive values are the first direction (right, up), negative the second.
// Holding one direction leaves the other direction's press flag as it was.
void InputControl::mapDpad(float value, bool& posHold, bool& negHold, bool& posPress, bool& negPress,
                           bool& posState, bool& negState) {
  if (value > 0) {
    posHold = true;
    negHold = false;
    negState = false;
    // The state flag remembers that the direction was already down in the last frame. Readings of
    // 0, 1, 1, 0 give a press of false, true, false, false, while the hold stays true for both
    // middle frames.
    if (!posState) {
      posPress = true;
      posState = true;
    } else {
      posPress = false;
    }
  } else if (value < 0) {
    posHold = false;
    negHold = true;
    posState = false;
    if (!negState) {
      negPress = true;
      negState = true;
    } else {
      negPress = false;
    }
  } else {
    // Centring resets both states, which arms the next press in either direction.
    posHold = negHold = posPress = negPress = posState = negState = false;
  }
}

float InputControl::AccelerateInput(float input) {
  // The factors 0.25 and 4 cancel, leaving input times its size, with the sign kept. At a smoothed
  // frame time of 1/60 s, 0.5 gives 0.25 and -0.5 gives -0.25.
  return input * 0.25f * (std::fabs(input) * 4) * engine().smoothDeltaTime() * 60;
}

// ---- button handlers ----------------------------------------------------------

void InputControl::sprintButton_Down() {
  // Sprinting implies moving forward, so the sprint button alone is enough to run; update turns
  // forwardHold into moveYButton.
  sprintHold = true;
  forward_button_Down();
}

// Releases forward as well as sprint, so every caller also stops a forward move held by a button.
void InputControl::sprintButton_Up() {
  sprintHold = false;
  forward_button_Up();
}

void InputControl::fire_gun_down() {
  fire_gun_now = true;
  sprintHold = false;
}

void InputControl::zoom_toggle_Pressed() {
  sprintHold = false;
  const bool on = !zooming_now;
  // The toggle is stored before rc is told, so a missing rc does not undo it. update keeps
  // zoomHold on until the second press, even with the trigger and the zoom button released.
  zooming_now = on;
  step("rc", [&] { rc->sniperZoomed = on; });
}

void InputControl::crouch_Button_Down() {
  crouchHold = true;
  sprintHold = false;
}

void InputControl::reload_gun() {
  sprintHold = false;
  startRoutine(reload_done());
}

// update never writes reloadPress, so the routine has to lower it itself.
Routine InputControl::reload_done() {
  reloadPress = true;
  co_await waitSeconds(1);
  reloadPress = false;
}

void InputControl::useHoldPressed() {
  useHold = true;
  // Using something also ends sprint and the forward hold. useHold then stays up until useHoldUp
  // or pickUp_done lowers it.
  sprintButton_Up();
}

void InputControl::pickUp_Pressed() {
  useHoldPressed();
  startRoutine(pickUp_done());
}

Routine InputControl::pickUp_done() {
  co_await nextFrame();
  useHold = false;
}

// Clears movement only; fire, zoom, crouch and use keep their state. With using_joyStick on, a
// stick that is still deflected sets the holds again in the next update.
void InputControl::all_buttonsUP() {
  sprintButton_Up();
  leftHold = rightHold = forwardHold = backHold = false;
}

// ---- weapon slots and cycles --------------------------------------------------

void InputControl::setSlot(int32_t slot) {
  bool* flags[] = {&selectWeap1Press, &selectWeap2Press, &selectWeap3Press, &selectWeap4Press, &selectWeap5Press,
                   &selectWeap6Press, &selectWeap7Press, &selectWeap8Press, &selectWeap9Press};
  // Raises one flag and lowers the other eight, so two slots are never selected together by this
  // call. update does not lower the flag, which stays up until another slot is chosen.
  for (int32_t i = 0; i < 9; ++i) *flags[i] = i + 1 == slot;
}

void InputControl::get_weapon(int32_t temp) {
  sprintHold = false;
  // Numbers outside 1 to 9 leave the selection alone. That covers the default of 0 the weapon
  // cycles pass when no weapon is saved; the cycle still moves on a step.
  if (temp >= 1 && temp <= 9) setSlot(temp);
}

// Secondary gun, melee weapon (slot 8), primary gun, one step per press.
void InputControl::change_weapon() {
  sprintHold = false;
  // The button's attention animation stops at its first press.
  step("change_weapon", [&] {
    // A missing handler or button ends only this step, and the weapon still changes.
    SceneObject& button = *gsh->change_weapon;
    if (Animator* a = button.component<Animator>(); a && a->enabled()) {
      a->setEnabled(false);
      button.setLocalScale(Vec3::one());
    }
  });
  // The two flags hold the place in the cycle. From false, false the first press takes the
  // secondary gun and sets both; the second takes slot 8 and clears axe_equipt; the third takes
  // the primary gun and clears change_weapon_now, back at the beginning. axe_equipt is therefore
  // true while the melee weapon is next, not while it is selected.
  if (!change_weapon_now && !axe_equipt) {
    get_weapon(engine().prefs().getInt("Secondary_Weapon", 0));
    change_weapon_now = axe_equipt = true;
  } else if (change_weapon_now && axe_equipt) {
    get_weapon(8);
    axe_equipt = false;
  } else if (change_weapon_now && !axe_equipt) {
    get_weapon(engine().prefs().getInt("Primary_Weapon", 0));
    change_weapon_now = false;
  }
}

// The endless modes' loadout, the same three steps. The middle step selects
// the melee weapon as the campaign does, so both modes cycle alike.
void InputControl::change_weapon2() {
  sprintHold = false;
  // Uses the same two flags as change_weapon, so both share one place in the cycle; only the saved
  // weapon keys differ.
  if (!change_weapon_now && !axe_equipt) {
    get_weapon(engine().prefs().getInt("Secondary_Weapon_2", 0));
    change_weapon_now = axe_equipt = true;
  } else if (change_weapon_now && axe_equipt) {
    get_weapon(8);
    axe_equipt = false;
  } else if (change_weapon_now && !axe_equipt) {
    get_weapon(engine().prefs().getInt("Primary_Weapon_2", 0));
    change_weapon_now = false;
  }
}

void InputControl::change_weapon_button() {
  // Stays true if gsh is missing, so the button then falls back to the campaign cycle.
  bool campaign = true;
  step("gsh", [&] { campaign = gsh->campaign_system; });
  if (campaign)
    change_weapon();
  else
    change_weapon2();
}

}  // namespace dw
