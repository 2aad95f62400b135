#include "controls/input_control.h"

namespace dw {

void InputControl::reflect(TypeBuilder<InputControl>& b) {
  DW_FIELD(b, InputControl, using_joyStick);
  DW_FIELD(b, InputControl, selectWeap8Press);
  DW_OP(b, InputControl, all_buttonsUP);
}
DW_REGISTER(InputControl);

}  // namespace dw
