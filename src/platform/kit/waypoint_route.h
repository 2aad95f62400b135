// The kit's waypoint route: an ordered list of points that characters patrol.
// A route written without points takes its children, in order, when created.
#pragma once

#include <vector>

#include "platform/runtime.h"

namespace dw {

class WaypointRoute : public Component {
 public:
  std::vector<ObjRef> wayPoints;

  static void reflect(TypeBuilder<WaypointRoute>& b);
  void awake() override;
};

}  // namespace dw
