// One step of the objective list: the current objective is ticked, the next
// one becomes current and the list pops up. Missing list: nothing happens.
#pragma once

#include "campaign/objective_levels.h"

namespace dw {

inline void advanceObjective(const Ref<Objective_levels>& list) {
  engine().guarded("objective", [&] {
    Objective_levels& o = *list;
    o.changeObjective();
    o.currentObjective_Number += 1;
    o.objectivePopUp();
  });
}

}  // namespace dw
