// One step of the objective list through its own advance; a missing list
// makes it do nothing.
#pragma once

#include "campaign/objective_levels.h"

namespace dw {

inline void advanceObjective(const Ref<Objective_levels>& list) {
  engine().guarded("objective", [&] { list->advance(); });
}

}  // namespace dw
