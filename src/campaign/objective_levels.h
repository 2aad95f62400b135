// The level's objective check list. For now: the counter and the advance steps.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Objective_levels : public Component {
 public:
  int32_t currentObjective_Number = 0;

  static void reflect(TypeBuilder<Objective_levels>& b);

  void changeObjective() {}
  void objectivePopUp() {}
  void objectivePopUp2() {}
};

}  // namespace dw
