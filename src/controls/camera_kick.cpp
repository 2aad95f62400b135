#include "controls/camera_kick.h"

#include <algorithm>

#include "platform/animation.h"
#include "platform/kit/player_motor.h"
#include "platform/kit/player_status.h"
#include "platform/kit/sights.h"
#include "platform/render.h"

namespace dw {

namespace {
using K = CameraKick;

template <class F>
void step(const char* what, F&& fn) {
  engine().guarded(what, fn);
}
}  // namespace

void CameraKick::reflect(TypeBuilder<CameraKick>& b) {
  DW_FIELD(b, K, gun);
  DW_FIELD(b, K, playerObj);
  DW_FIELD(b, K, weaponObj);
  DW_FIELD(b, K, myTransform);
  DW_FIELD(b, K, PlayerMotorComponent);
  DW_FIELD(b, K, SightsControlComponent);
  DW_FIELD(b, K, PlayerStatusComponent);
  DW_FIELD(b, K, AnimationComponent);
  DW_FIELD(b, K, CameraYawAmt);
  DW_FIELD(b, K, CameraPitchAmt);
  DW_FIELD(b, K, CameraRollAmt);
  DW_FIELD(b, K, bobAngles);
  DW_FIELD(b, K, returnSpeed);
  DW_FIELD(b, K, landState);
  DW_FIELD(b, K, landStartTime);
  DW_FIELD(b, K, landElapsedTime);
  DW_FIELD(b, K, landTime);
  DW_FIELD(b, K, landAmt);
  DW_FIELD(b, K, landValue);
  DW_FIELD(b, K, gunDown);
  DW_FIELD(b, K, dampOriginX);
  DW_FIELD(b, K, dampOriginY);
  DW_FIELD(b, K, tempLerpPos);
  DW_FIELD(b, K, dampVel);
  DW_FIELD(b, K, camSmoothSpeed);
  DW_FIELD(b, K, lerpSpeedAmt);
  DW_FIELD(b, K, playerObjTransform);
  DW_FIELD(b, K, mainCameraTransform);
  DW_FIELD(b, K, leanState);
  DW_FIELD(b, K, targetPos);
  DW_FIELD(b, K, strafeRollAmt);
}
DW_REGISTER(CameraKick);

// What the scene leaves unset comes from the body and this object.
void CameraKick::start() {
  myTransform = gameObject();
  if (SceneObject* body = playerObj.get()) {
    playerObjTransform = body;
    if (!PlayerMotorComponent) PlayerMotorComponent = body->getComponent<PlayerMotor>();
    if (!PlayerStatusComponent) PlayerStatusComponent = body->getComponent<PlayerStatus>();
    if (!SightsControlComponent) SightsControlComponent = body->getComponent<SightsControl>();
  }
  if (!mainCameraTransform) {
    Ref<Camera> main = Camera::mainCamera();
    mainCameraTransform = main ? main->gameObject() : gameObject();
  }
  if (!AnimationComponent) AnimationComponent = getComponent<Animation>();
}

void CameraKick::lateUpdate() {
  Engine& e = engine();
  if (!(e.timeScale() > 0) || !(e.deltaTime() > 0)) return;
  const float dt = e.deltaTime();

  // 1. The kick amounts last as long as the kick clip plays.
  const Animation* anim = AnimationComponent.peek();
  if (!anim || !anim->isPlaying()) CameraYawAmt = CameraPitchAmt = CameraRollAmt = 0;

  step("camera follow", [&] { follow(dt); });
  step("camera turn", [&] { turn(dt); });
  step("landing dip", [&] { landing(dt); });
}

// Steps 2 to 5: smooth the camera onto the body and its lean.
void CameraKick::follow(float dt) {
  SceneObject& body = *playerObjTransform;
  PlayerMotor& motor = *PlayerMotorComponent;

  // A body carried by something else (a moving platform) is followed tighter.
  const bool inPlace = motor.detachBody ? body.parentPtr() == nullptr : body.parent() == motor.mainObj;
  lerpSpeedAmt = moveTowards(lerpSpeedAmt, inPlace ? camSmoothSpeed : 0.025f, dt);

  const Vec3 right = body.right();
  targetPos = body.position() + right * motor.leanPos;
  if (!placed_) {
    tempLerpPos = targetPos;
    dampVel = {};
    placed_ = true;
  }
  tempLerpPos = {smoothDamp(tempLerpPos.x, targetPos.x, dampVel.x, lerpSpeedAmt, dt),
                 smoothDamp(tempLerpPos.y, targetPos.y, dampVel.y, lerpSpeedAmt, dt),
                 smoothDamp(tempLerpPos.z, targetPos.z, dampVel.z, lerpSpeedAmt, dt)};

  const Vec3 at = tempLerpPos + right * dampOriginX + Vec3{0, dampOriginY, 0};
  SceneObject& cam = *mainCameraTransform;
  if (SceneObject* rig = cam.parentPtr()) rig->setPosition(at);
  cam.setPosition(at);
}

// Steps 6 to 9: return to rest, kick, lean and strafe roll.
void CameraKick::turn(float dt) {
  PlayerMotor& motor = *PlayerMotorComponent;
  const SightsControl& sights = SightsControlComponent.read();

  returnSpeed = engine().timeSinceLevelLoad() < 1 ? 32.0f : 4.0f;
  strafeRollAmt = motor.sprintActive ? sights.sprintStrafeRoll : sights.walkStrafeRoll;

  SceneObject& self = *myTransform;
  self.setLocalRotation(slerp(self.localRotation(), Quat::identity(), dt * returnSpeed));

  SceneObject& cam = *mainCameraTransform;
  Vec3 a = cam.localEulerAngles();
  a.x = a.x - bobAngles.x + CameraPitchAmt * dt * 75;
  a.y = a.y + bobAngles.y + CameraYawAmt * dt * 75;
  a.z = a.z - bobAngles.z + CameraRollAmt * dt * 75 - 3 * motor.leanAmt * dt * returnSpeed -
        motor.inputX * strafeRollAmt * dt * returnSpeed;
  cam.setLocalEulerAngles(a);
}

// Step 10: after a jump or a fall of 1.25 m or more, the weapon dips for
// landTime: down at landAmt per second for the first half, back up after.
// With the defaults the dip is 0.35 s long and 3.5 deep; sampled at 60
// frames a second its deepest frame reads 10 × 20/60 = 3.33.
void CameraKick::landing(float dt) {
  PlayerMotor& motor = *PlayerMotorComponent;
  const float now = static_cast<float>(engine().time());
  landElapsedTime = now - landStartTime;
  if (motor.fallingDistance < 1.25f && !motor.jumping) {
    if (!landState) {
      landStartTime = now;
      landState = true;
    }
  } else if (landState && landElapsedTime >= landTime) {
    landState = false;
  }
  if (landElapsedTime < landTime) {
    if (landElapsedTime <= landTime / 2)
      landValue -= landAmt * dt;
    else  // back to rest, never above it (rounding of the last frame's time)
      landValue = std::min(0.0f, landValue + landAmt * dt);
  } else {
    landValue = 0;
  }
  const SightsControl& sights = SightsControlComponent.read();
  gunDown = landValue / (sights.zoomed ? 192.0f : 96.0f);
  if (!sameBits(sights.jumpAmt, gunDown)) SightsControlComponent->jumpAmt = gunDown;
}

}  // namespace dw
