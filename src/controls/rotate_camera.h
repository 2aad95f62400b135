// Touch look: the on-screen look pad turns the player's view (RotateCamera)
// or the playable wolf (RotateCamera_Wolf), every physics step.
//
// The player's look speed, in degrees per second for a touch axis of 1, is
// 2.5, or 1.8 while the sniper zoom is on, times the player's touch
// sensitivity over 4. A fresh install (no stored "Touch_Sensa") reads 4 and
// so turns at exactly 2.5 and 1.8; the settings slider's 1 to 10 give a
// quarter to two and a half times that. The sensitivity is read from the
// store when the component is created, and the in-level settings pass a
// newly saved value by writing it into RotationSpeed, which each step then
// takes as the new sensitivity before setting RotationSpeed to the current
// zoom speed. (Saved values are whole numbers, so they can never be mistaken
// for the 2.5 or 1.8 left there by the last step.)
#pragma once

#include <cmath>

#include "platform/runtime.h"

namespace dw {

class RotateCamera : public Component {
 public:
  float RotationSpeed = 4;
  ObjRef OriginTransform;  // the object turned: the player's look pivot
  bool sniperZoomed = false;
  float touchSensitivity = 4;

  static void reflect(TypeBuilder<RotateCamera>& b);
  void awake() override;
  void fixedUpdate() override;

 private:
  float stepSpeed_ = NAN;  // the RotationSpeed the last step left
  int hAxis_ = -1, vAxis_ = -1;
};

// Yaw only: the wolf stays level.
class RotateCamera_Wolf : public Component {
 public:
  float RotationSpeed = 2.5f;
  ObjRef OriginTransform;  // the wolf

  static void reflect(TypeBuilder<RotateCamera_Wolf>& b);
  void awake() override;
  void fixedUpdate() override;

 private:
  int hAxis_ = -1;
};

}  // namespace dw
