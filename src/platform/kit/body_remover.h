// The kit's removal of dead bodies: while switched on, destroys its object
// `bodyStayTime` seconds (game time) after it was switched on. Switched off,
// the body stays.
#pragma once

#include "platform/runtime.h"

namespace dw {

class BodyRemover : public Component {
 public:
  float bodyStayTime = 15;

  static void reflect(TypeBuilder<BodyRemover>& b);
  void onEnable() override;
  void update() override;

 private:
  double enabledAt_ = 0;
};

}  // namespace dw
