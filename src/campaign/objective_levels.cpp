#include "campaign/objective_levels.h"

namespace dw {

void Objective_levels::reflect(TypeBuilder<Objective_levels>& b) {
  DW_FIELD(b, Objective_levels, currentObjective_Number);
  DW_OP(b, Objective_levels, changeObjective);
  DW_OP(b, Objective_levels, objectivePopUp);
  DW_OP(b, Objective_levels, objectivePopUp2);
}
DW_REGISTER(Objective_levels);

}  // namespace dw
