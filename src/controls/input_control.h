// The player's input mapping. For now: the flags and release handler others use.
#pragma once

#include "platform/runtime.h"

namespace dw {

class InputControl : public Component {
 public:
  bool using_joyStick = false;
  bool selectWeap8Press = false;

  static void reflect(TypeBuilder<InputControl>& b);

  // Releases every held on-screen button.
  void all_buttonsUP() {}
};

}  // namespace dw
