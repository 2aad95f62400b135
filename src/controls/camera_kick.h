// Places the player camera every frame after all other updates: it follows
// the player body with critically damped smoothing and the lean offset, lets
// the weapon's kick clip tilt the view, rolls the view when leaning or
// strafing, and dips the weapon briefly on landing. It sits on the main
// camera, the first child of the camera rig; the rig carries the look.
//
// Nothing happens while the time scale or the frame time is 0, and while the
// component is disabled the camera keeps its last placement. The first
// placement puts the camera on the body at once instead of swooping in from
// wherever it stood in the scene.
//
// Kit values read: PlayerMotor `mainObj`, `detachBody`, `leanPos`, `leanAmt`,
// `inputX`, `sprintActive`, `fallingDistance`, `jumping`; SightsControl
// `sprintStrafeRoll`, `walkStrafeRoll` and `zoomed`. Written: SightsControl
// `jumpAmt`.
#pragma once

#include "platform/runtime.h"

namespace dw {

class PlayerMotor;
class SightsControl;
class PlayerStatus;
class Animation;

class CameraKick : public Component {
 public:
  ObjRef gun;
  ObjRef playerObj;  // the player body
  ObjRef weaponObj;  // the player's weapon holder
  ObjRef myTransform;
  Ref<PlayerMotor> PlayerMotorComponent;
  Ref<SightsControl> SightsControlComponent;
  Ref<PlayerStatus> PlayerStatusComponent;
  Ref<Animation> AnimationComponent;  // plays the kick clip
  float CameraYawAmt = 0, CameraPitchAmt = 0, CameraRollAmt = 0;
  Vec3 bobAngles;
  float returnSpeed = 4;
  bool landState = false;
  float landStartTime = 0;
  float landElapsedTime = 0;
  float landTime = 0.35f;
  float landAmt = 20;
  float landValue = 0;
  float gunDown = 0;
  float dampOriginX = 0, dampOriginY = 0;
  Vec3 tempLerpPos;
  Vec3 dampVel;
  float camSmoothSpeed = 0.075f;
  float lerpSpeedAmt = 0;
  ObjRef playerObjTransform;
  ObjRef mainCameraTransform;
  bool leanState = false;
  Vec3 targetPos;
  float strafeRollAmt = 0;

  static void reflect(TypeBuilder<CameraKick>& b);
  void start() override;
  void lateUpdate() override;

 private:
  void follow(float dt);
  void turn(float dt);
  void landing(float dt);
  bool placed_ = false;
};

}  // namespace dw
