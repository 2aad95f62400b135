/*
 * Turns one frame of input into a capsule move, in a fixed order: yaw, stance, flat speed,
 * vertical speed, move, then the state read back from the result. Whether the body stood on the
 * ground after the previous move decides if this frame may jump or adds gravity. The lean comes
 * last and shifts only its pivot, not the capsule.
 */
#include "platform/kit/player_motor.h"

#include <algorithm>
#include <cmath>

#include "controls/input_control.h"

namespace dw {

namespace {
// Keeps a grounded body pressed onto the ground.
constexpr float kStickSpeed = 1;
}  // namespace

void PlayerMotor::reflect(TypeBuilder<PlayerMotor>& b) {
  DW_FIELD(b, PlayerMotor, inputControl);
  DW_FIELD(b, PlayerMotor, lookObj);
  DW_FIELD(b, PlayerMotor, mainObj);
  DW_FIELD(b, PlayerMotor, capsule);
  DW_FIELD(b, PlayerMotor, detachBody);
  DW_FIELD(b, PlayerMotor, walkSpeed);
  DW_FIELD(b, PlayerMotor, sprintSpeed);
  DW_FIELD(b, PlayerMotor, crouchSpeed);
  DW_FIELD(b, PlayerMotor, proneSpeed);
  DW_FIELD(b, PlayerMotor, standHeight);
  DW_FIELD(b, PlayerMotor, crouchHeight);
  DW_FIELD(b, PlayerMotor, proneHeight);
  DW_FIELD(b, PlayerMotor, jumpHeight);
  DW_FIELD(b, PlayerMotor, leanDistance);
  DW_FIELD(b, PlayerMotor, leanSpeed);
  DW_FIELD(b, PlayerMotor, leanObj);
  DW_FIELD(b, PlayerMotor, leanCol);
  DW_FIELD(b, PlayerMotor, grounded);
  DW_FIELD(b, PlayerMotor, crouched);
  DW_FIELD(b, PlayerMotor, prone);
  DW_FIELD(b, PlayerMotor, sprintActive);
  DW_FIELD(b, PlayerMotor, jumping);
  DW_FIELD(b, PlayerMotor, fallingDistance);
  DW_FIELD(b, PlayerMotor, inputX);
  DW_FIELD(b, PlayerMotor, inputY);
  DW_FIELD(b, PlayerMotor, leanAmt);
  DW_FIELD(b, PlayerMotor, leanPos);
  DW_FIELD(b, PlayerMotor, velocity);
}
DW_REGISTER(PlayerMotor);

void PlayerMotor::start() {
  if (!inputControl) inputControl = getComponent<InputControl>();
  if (!capsule) capsule = getComponent<CharacterController>();
  if (detachBody && object().parentPtr()) object().setParent({}, true);
  // This rest position is the base update adds the lean to; adding to the current position instead
  // would let the offset pile up frame by frame.
  if (SceneObject* lean = leanObj.get()) leanRest_ = lean->localPosition();
  airPeak_ = object().position().y;
}

void PlayerMotor::setHeight(CharacterController& c, float height) {
  if (c.height == height) return;
  // Feet stay put: the centre moves by half the change.
  SceneObject& body = object();
  Vec3 p = body.position();
  // Going from 2 to 1.2 lowers the centre by 0.4, half of the 0.8 taken off, which leaves the
  // bottom of the capsule in place.
  p.y += (height - c.height) / 2;
  body.setPosition(p);
  c.markChanged();
  c.height = height;
}

void PlayerMotor::update() {
  InputControl* ic = inputControl.get();
  CharacterController* c = capsule.unmarked();  // setHeight and Move mark it where they change it
  if (!ic || !c) return;
  SceneObject& body = object();
  const float dt = engine().deltaTime();

  // The yaw is set first because the move direction below is built from the body's own right and
  // forward.
  if (SceneObject* look = lookObj.get()) body.setYaw(look->yaw());

  // Stance.
  prone = ic->proneHold;
  // Prone wins when both are held, so the two stances are never set together.
  crouched = ic->crouchHold && !prone;
  setHeight(*c, prone ? proneHeight : crouched ? crouchHeight : standHeight);

  // Direction and speed.
  inputX = std::clamp(ic->moveX, -1.0f, 1.0f);
  inputY = std::clamp(ic->moveY, -1.0f, 1.0f);
  float len = std::sqrt(inputX * inputX + inputY * inputY);
  // Inputs of 1 and 1 have length 1.41 and are scaled by 0.71, while a half-pushed stick keeps
  // scale 1 and so moves at half speed.
  const float scale = len > 1 ? 1 / len : 1;
  sprintActive = ic->sprintHold && inputY > 0 && !crouched && !prone;
  const float speed = prone ? proneSpeed : crouched ? crouchSpeed : sprintActive ? sprintSpeed : walkSpeed;
  const Vec3 flat = (body.right() * inputX + body.forward() * inputY) * (scale * speed);

  // Vertical: take-off, gravity, or pressed onto the ground.
  const float gravity = physics().gravity.y;
  float vy = velocity.y;
  if (grounded) {
    vy = -kStickSpeed;
    if (ic->jumpPress && !crouched && !prone) {
      // Speed needed to rise a height h against gravity g is the root of 2gh: with gravity -9.81
      // and a height of 1 that is about 4.43.
      vy = std::sqrt(2 * std::fabs(gravity) * jumpHeight);
      jumping = true;
    }
  } else {
    vy += gravity * dt;
  }
  velocity = {flat.x, vy, flat.z};
  c->Move(velocity * dt);
  grounded = c->isGrounded;

  const float y = body.position().y;
  if (grounded) {
    jumping = false;
    fallingDistance = 0;
    airPeak_ = y;
    // Clears the downward stick speed, so readers see no vertical motion on the ground; the next
    // update sets it again.
    velocity.y = 0;
  } else {
    airPeak_ = std::max(airPeak_, y);
    // A peak at 3 with the body now at 1 gives 2. Landing clears the value in the same update that
    // sets grounded.
    fallingDistance = airPeak_ - y;
  }

  // Lean.
  const float leanTarget = (ic->leanRightHold ? 1.0f : 0.0f) - (ic->leanLeftHold ? 1.0f : 0.0f);
  // Sprinting straightens the body whatever is held, and holding both leans cancels out to 0. At a
  // lean speed of 4 a full lean takes 0.25 seconds.
  leanAmt = moveTowards(leanAmt, sprintActive ? 0.0f : leanTarget, leanSpeed * dt);
  leanPos = leanAmt * leanDistance;
  if (SceneObject* lean = leanObj.get()) lean->setLocalPosition(leanRest_ + Vec3{leanPos, 0, 0});
}

}  // namespace dw
