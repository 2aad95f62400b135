// The player's input mapping: on-screen buttons, the on-screen movement
// stick and the engine's named axes and buttons become the input state that
// the shooter kit reads every frame (hold flags, one-frame press flags and
// analogue axes). It never calls the kit; the kit reads its fields.
//
// Named inputs and what they stand for on a keyboard, mouse and gamepad (the
// runner drives them by name with `key`, `hold`, `release` and `axis`; a
// platform layer smooths the gamepad axes, the runner sets smoothed and raw
// values alike):
//
//   axes    "Joystick Move X/Y"  left stick          "Joystick Look X/Y"  right stick
//           "Mouse X/Y"          mouse movement (raw) "Xbox R Trigger"    right trigger, 0..1
//           "Xbox L Trigger"     left trigger, 0..1   "Xbox Dpad X/Y"     d-pad, -1, 0 or 1
//   buttons "Fire"        left mouse button, RB    "Zoom"          right mouse button, LB
//           "Fire Mode"   B, gamepad Y             "Jump"          Space, gamepad A
//           "Prone"       Z                        "Lean Left"     Q
//           "Lean Right"  E                        "Drop Weapon"   G
//           "Bullet Time" T                        "Move Object"   F
//           "Throw Object" R                       "Help"          F1
//           "Restart"     F5                       "Exit"          F10, gamepad Back
//
// Crouch, reload, use, holster, sprint and the weapon slots come only from
// the on-screen handlers below.
#pragma once

#include "platform/math.h"
#include "platform/runtime.h"

namespace dw {

class PlayerStatus;
class TouchStickInput;
class RotateCamera;
class Gameplay_Script_Handler;

class InputControl : public Component {
 public:
  Ref<PlayerStatus> PlayerStatusComponent;
  bool fireHold = false;
  bool reloadPress = false;
  bool fireModePress = false;
  bool jumpHold = false;
  bool jumpPress = false;
  bool crouchHold = false;
  bool proneHold = false;
  bool sprintHold = false;
  bool zoomHold = false;
  bool leanLeftHold = false;
  bool leanRightHold = false;
  bool useHold = false;
  bool holsterPress = false;
  bool dropPress = false;
  bool bulletTimePress = false;
  bool moveHold = false;
  bool movePress = false;
  bool throwHold = false;
  bool helpPress = false;
  bool pausePress = false;
  bool restartHold = false;
  bool exitHold = false;
  int32_t switchval = 1;
  bool selectNextPress = false;
  bool selectPrevPress = false;
  bool selectWeap1Press = false, selectWeap2Press = false, selectWeap3Press = false, selectWeap4Press = false,
       selectWeap5Press = false, selectWeap6Press = false, selectWeap7Press = false, selectWeap8Press = false,
       selectWeap9Press = false;
  bool selectWeap0Press = false;
  float mouseWheel = 0;
  bool leftHold = false, rightHold = false, forwardHold = false, backHold = false;
  float moveXButton = 0;
  float moveYButton = 0;
  float deadzone = 0.25f;
  Vec3 moveInput;  // 2D: x and y; z stays 0
  Vec3 lookInput;  // 2D: x and y; z stays 0
  float moveX = 0, moveY = 0;
  float lookX = 0, lookY = 0;
  bool xboxDpadLeftHold = false, xboxDpadRightHold = false, xboxDpadUpHold = false, xboxDpadDownHold = false;
  bool xboxDpadLeftPress = false, xboxDpadRightPress = false, xboxDpadUpPress = false, xboxDpadDownPress = false;

 private:
  bool xbdpLstate = false, xbdpRstate = false, xbdpUstate = false, xbdpDstate = false;

 public:
  bool game_started_guards = false;
  bool game_started_animation = false;
  bool fire_gun_now = false;
  bool zooming_now = false;
  bool change_weapon_now = false;
  bool sprint_now = false;
  bool axe_equipt = false;
  bool using_joyStick = false;
  Ref<TouchStickInput> joystickValue;
  Ref<RotateCamera> rc;
  ObjRef sniperEnabled;
  Ref<Gameplay_Script_Handler> gsh;

  static void reflect(TypeBuilder<InputControl>& b);

  void awake() override;
  void start() override;
  void update() override;

  // On-screen button handlers.
  void left_button_Down() { leftHold = true; }
  void left_button_Up() { leftHold = false; }
  void right_button_Down() { rightHold = true; }
  void right_button_Up() { rightHold = false; }
  void forward_button_Down() { forwardHold = true; }
  void forward_button_Up() { forwardHold = false; }
  void back_button_Down() { backHold = true; }
  void back_button_Up() { backHold = false; }
  void sprintButton_Down();
  void sprintButton_Up();
  void fire_gun_down();
  void fire_gun_up() { fire_gun_now = false; }
  void zoom_toggle_Pressed();
  void crouch_Button_Down();
  void crouch_Button_Up() { crouchHold = false; }
  void holster_weapon() { holsterPress = !holsterPress; }
  void reload_gun();
  void useHoldPressed();
  void useHoldUp() { useHold = false; }
  // The pick-up button: one tap uses what the crosshair rests on, as a held
  // use button would for one frame.
  void pickUp_Pressed();
  void all_buttonsUP();
  void change_weapon();
  void change_weapon2();
  // The HUD's one change-weapon button: the campaign cycle in the campaign
  // scene, the endless-mode cycle in the endless scenes.
  void change_weapon_button();
  void get_weapon(int32_t temp);

  // The 1-second reload request.
  Routine reload_done();
  // Lets the use flag go after the frame's updates have read it.
  Routine pickUp_done();

  // Quadratic look acceleration for the gamepad stick, independent of the
  // frame rate: input × |input| × smoothed frame time × 60.
  float AccelerateInput(float input);

 private:
  // Names resolved to ids once.
  struct Ids {
    int moveX, moveY, lookX, lookY, mouseX, mouseY, rTrigger, lTrigger, dpadX, dpadY;
    int fire, zoom, fireMode, jump, prone, leanLeft, leanRight, drop, bulletTime, moveObject, throwObject, help,
        restart, exit;
  };
  Ids ids_{};
  void mapStick();
  void mapDpad(float value, bool& posHold, bool& negHold, bool& posPress, bool& negPress, bool& posState,
               bool& negState);
  void setSlot(int32_t slot);
};

// The radial dead zone of a gamepad stick: below `deadzone` the stick reads
// (0, 0); above it the length is rescaled so that `deadzone` maps to 0 and 1
// stays 1. A dead zone of 1 or more swallows the whole stick.
Vec3 applyDeadzone(Vec3 stick, float deadzone);

}  // namespace dw
