// A distance label: every frame its 3D text shows how far the player is from
// this object, in whole metres followed by " M".
#pragma once

#include "platform/runtime.h"

namespace dw {

class TextMesh;

class Total_Distance_Player_Weapon : public Component {
 public:
  ObjRef fps_player;
  Ref<TextMesh> text_mesh;

  static void reflect(TypeBuilder<Total_Distance_Player_Weapon>& b);
  void update() override;
};

}  // namespace dw
