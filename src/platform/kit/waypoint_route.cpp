/*
 * Fills an empty route from its object's direct children on awake; a list with points is kept
 * unchanged.
 */
#include "platform/kit/waypoint_route.h"

namespace dw {

void WaypointRoute::reflect(TypeBuilder<WaypointRoute>& b) { DW_FIELD(b, WaypointRoute, wayPoints); }
DW_REGISTER(WaypointRoute);

void WaypointRoute::awake() {
  if (!wayPoints.empty()) return;
  for (SceneObject* child : object().children()) wayPoints.emplace_back(child);
}

}  // namespace dw
