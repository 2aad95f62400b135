#include "campaign/level_mech_handler_script.h"

namespace dw {

void Level_Mech_Handler_Script::reflect(TypeBuilder<Level_Mech_Handler_Script>& b) {
  DW_FIELD(b, Level_Mech_Handler_Script, wolfUsed_levels);
  DW_OP(b, Level_Mech_Handler_Script, levelStarting_Position);
}
DW_REGISTER(Level_Mech_Handler_Script);

}  // namespace dw
