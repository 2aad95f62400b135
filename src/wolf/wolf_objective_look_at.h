// The wolf's objective arrow. For now only its target, which the objective
// list points at the wolf's next goal; turning towards it comes with the
// wolf's own work.
#pragma once

#include "platform/runtime.h"

namespace dw {

class WolfObjective_LookAt : public Component {
 public:
  ObjRef target;

  static void reflect(TypeBuilder<WolfObjective_LookAt>& b);
};

}  // namespace dw
