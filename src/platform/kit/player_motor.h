// The kit's player motor: moves the player body from the input mapping's
// `moveX` (strafe) and `moveY` (forward) along the look yaw, through the
// body's character controller (`capsule`), every frame.
//
// - Speed: `walkSpeed`, `sprintSpeed` while sprinting (sprint held, moving
//   forward, standing), `crouchSpeed` crouched, `proneSpeed` prone. The input
//   is clamped to length 1, so a move button and a full stick together, or a
//   diagonal, are no faster than straight ahead.
// - The body turns to the yaw of `lookObj` (the look pivot) every frame.
// - Crouch and prone shrink the capsule to `crouchHeight` / `proneHeight`
//   with the feet kept where they are, so the body (and the camera that
//   follows it) sinks.
// - Jump: on "Jump" pressed while standing on the ground, a take-off speed
//   that reaches `jumpHeight`; `jumping` lasts until the body is grounded
//   again. `fallingDistance` is how far the body is below the highest point
//   of its time in the air (0 on the ground).
// - Lean: `leanAmt` moves towards -1 (left) or 1 (right) at `leanSpeed` per
//   second while a lean is held, back to 0 otherwise; `leanPos` is the
//   sideways offset (`leanAmt` × `leanDistance`) that `leanObj` (the lean
//   pivot, with its collider `leanCol`) takes in the body's space.
// - `detachBody`: the body is taken off its parent when the level starts
//   (its normal place is then at the scene root); off, its normal place is
//   below `mainObj`.
#pragma once

#include "platform/physics.h"

namespace dw {

class InputControl;

class PlayerMotor : public Component {
 public:
  Ref<InputControl> inputControl;
  ObjRef lookObj;
  ObjRef mainObj;  // the player's root object
  Ref<CharacterController> capsule;
  bool detachBody = true;
  float walkSpeed = 4;
  float sprintSpeed = 7;
  float crouchSpeed = 2;
  float proneSpeed = 1;
  float standHeight = 2;
  float crouchHeight = 1.2f;
  float proneHeight = 0.6f;
  float jumpHeight = 1;
  float leanDistance = 0.5f;
  float leanSpeed = 4;
  ObjRef leanObj;
  Ref<Collider> leanCol;

  // State, written every frame.
  bool grounded = false;
  bool crouched = false;
  bool prone = false;
  bool sprintActive = false;
  bool jumping = false;
  float fallingDistance = 0;
  float inputX = 0;
  float inputY = 0;
  float leanAmt = 0;
  float leanPos = 0;
  Vec3 velocity;

  static void reflect(TypeBuilder<PlayerMotor>& b);
  void start() override;
  void update() override;

 private:
  void setHeight(CharacterController& c, float height);
  float airPeak_ = 0;
  Vec3 leanRest_;
};

}  // namespace dw
