// A warning spot: the first time the player comes within 13 units, his
// view is turned to the spot and the "get away from him" voice plays. It
// fires once per level load.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;

class DistanceBTW_Player : public Component {
 public:
  ObjRef fps_Player;
  ObjRef fpsCamera;  // the player camera
  float totalDistance = 0;
  bool once = false;
  Ref<Gameplay_Script_Handler> gsh;

  static void reflect(TypeBuilder<DistanceBTW_Player>& b);
  void update() override;
};

}  // namespace dw
