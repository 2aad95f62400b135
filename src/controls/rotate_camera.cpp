/*
 * Turns an object by the touch axes, once per physics step. awake looks up the axis ids that
 * fixedUpdate reads, so it must run first. The player's version yaws and pitches its object with a
 * sensitivity passed in through RotationSpeed, while the wolf's version uses its RotationSpeed
 * directly and only yaws.
 */
#include "controls/rotate_camera.h"

#include "platform/kit/touch_stick.h"
#include "platform/prefs.h"

namespace dw {

void RotateCamera::reflect(TypeBuilder<RotateCamera>& b) {
  b.quietUpdates();  // marks itself where its update writes
  DW_FIELD(b, RotateCamera, RotationSpeed);
  DW_FIELD(b, RotateCamera, OriginTransform);
  DW_FIELD(b, RotateCamera, sniperZoomed);
  DW_FIELD(b, RotateCamera, touchSensitivity);
}
DW_REGISTER(RotateCamera);

void RotateCamera::awake() {
  RotationSpeed = static_cast<float>(engine().prefs().getInt("Touch_Sensa", 4));
  hAxis_ = TouchStickInput::axisId("Horizontal_Touch");
  vAxis_ = TouchStickInput::axisId("Vertical_Touch");
}

void RotateCamera::fixedUpdate() {
  // stepSpeed_ starts as NAN, which equals nothing, so the first step takes the value awake stored
  // as the sensitivity.
  if (RotationSpeed != stepSpeed_) setField(touchSensitivity, RotationSpeed);  // a setting was written in
  const float h = TouchStickInput::axis(hAxis_);
  const float v = TouchStickInput::axis(vAxis_);
  setField(RotationSpeed, sniperZoomed ? 1.8f : 2.5f);
  stepSpeed_ = RotationSpeed;
  // A sensitivity of 8 without zoom gives 2.5 * 8 / 4 = 5.
  const float speed = RotationSpeed * touchSensitivity / 4;
  const float dt = engine().deltaTime();
  engine().guarded("OriginTransform", [&] {
    SceneObject& o = *OriginTransform;
    o.setLocalRotation(o.localRotation() * Quat::axisAngle(Vec3::up(), h * dt * speed));
    o.setLocalRotation(o.localRotation() * Quat::axisAngle(-Vec3::right(), v * dt * speed));
    // No roll ever builds up; pitch is not limited.
    Vec3 e = o.eulerAngles();
    o.setEulerAngles({e.x, e.y, 0});
  });
}

void RotateCamera_Wolf::reflect(TypeBuilder<RotateCamera_Wolf>& b) {
  DW_FIELD(b, RotateCamera_Wolf, RotationSpeed);
  DW_FIELD(b, RotateCamera_Wolf, OriginTransform);
}
DW_REGISTER(RotateCamera_Wolf);

void RotateCamera_Wolf::awake() { hAxis_ = TouchStickInput::axisId("Horizontal_Touch"); }

void RotateCamera_Wolf::fixedUpdate() {
  const float h = TouchStickInput::axis(hAxis_);
  const float dt = engine().deltaTime();
  engine().guarded("OriginTransform", [&] {
    SceneObject& o = *OriginTransform;
    o.setLocalRotation(o.localRotation() * Quat::axisAngle(Vec3::up(), h * dt * RotationSpeed));
    // Writing zero for x and z drops any tilt, so only the heading survives.
    o.setEulerAngles({0, o.eulerAngles().y, 0});
  });
}

}  // namespace dw
