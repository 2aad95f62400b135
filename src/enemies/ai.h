// The behaviour controller of every non-player character. For now only the
// route that the level setup table gives the buffalo; the controller's
// behaviour and the rest of its fields come with the characters' own work.
#pragma once

#include "platform/kit/waypoint_route.h"
#include "platform/runtime.h"

namespace dw {

class AI : public Component {
 public:
  Ref<WaypointRoute> waypointGroup;  // the route to patrol

  static void reflect(TypeBuilder<AI>& b);
};

}  // namespace dw
