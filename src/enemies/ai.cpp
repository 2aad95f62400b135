#include "enemies/ai.h"

namespace dw {

void AI::reflect(TypeBuilder<AI>& b) { DW_FIELD(b, AI, waypointGroup); }
DW_REGISTER(AI);

}  // namespace dw
