#include "campaign/level_cut_scene_handler.h"

namespace dw {

void LevelCut_Scene_Handler::reflect(TypeBuilder<LevelCut_Scene_Handler>& b) {
  DW_OP(b, LevelCut_Scene_Handler, cutScenes_Start);
  DW_OP(b, LevelCut_Scene_Handler, initialize_CutScene);
  DW_OP(b, LevelCut_Scene_Handler, aniamtionCompleted);
}
DW_REGISTER(LevelCut_Scene_Handler);

}  // namespace dw
