// Opening cut scenes of the campaign. For now: no level opens with one.
#pragma once

#include "platform/runtime.h"

namespace dw {

class LevelCut_Scene_Handler : public Component {
 public:
  static void reflect(TypeBuilder<LevelCut_Scene_Handler>& b);

  // Whether the current level opens with a cut scene.
  bool cutScenes_Start() { return false; }
  void initialize_CutScene() {}
  void aniamtionCompleted() {}
};

}  // namespace dw
