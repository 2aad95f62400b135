// Touch look. For now: the rotation speed the settings write.
#pragma once

#include "platform/runtime.h"

namespace dw {

class RotateCamera : public Component {
 public:
  float RotationSpeed = 4;
  static void reflect(TypeBuilder<RotateCamera>& b);
};

}  // namespace dw
