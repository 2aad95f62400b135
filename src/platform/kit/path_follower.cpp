/*
 * Spends a distance budget each frame on the way to the next child of the path, carrying what is
 * left over past each reached point, so corners cost no time.
 */
#include "platform/kit/path_follower.h"

namespace dw {

void PathFollower::reflect(TypeBuilder<PathFollower>& b) {
  DW_FIELD(b, PathFollower, path);
  DW_FIELD(b, PathFollower, speed);
  DW_FIELD(b, PathFollower, loop);
  DW_FIELD(b, PathFollower, playing);
  DW_FIELD(b, PathFollower, nextPoint);
  DW_OP(b, PathFollower, play);
  DW_OP(b, PathFollower, stop);
}
DW_REGISTER(PathFollower);

void PathFollower::update() {
  SceneObject* route = path.get();
  if (!playing || !route || route->childCount() == 0 || speed <= 0) return;
  SceneObject& self = object();
  float budget = speed * engine().deltaTime();
  // Walks through as many points as this frame's distance reaches.
  for (int guard = route->childCount() + 1; budget > 0 && guard > 0; --guard) {
    if (nextPoint < 0 || nextPoint >= route->childCount()) {
      if (!loop) return;
      nextPoint = 0;
    }
    Vec3 goal = route->child(nextPoint)->position();
    Vec3 here = self.position();
    Vec3 to = goal - here;
    float left = to.length();
    if (left > 1e-4f) {
      // The height difference is dropped so the body turns without tilting; a point straight above
      // or below leaves the facing alone.
      Vec3 flat{to.x, 0, to.z};
      if (flat.length() > 1e-4f) self.lookAt(here + flat);
    }
    if (left > budget) {
      self.setPosition(here + to * (budget / left));
      return;
    }
    self.setPosition(goal);
    // Points that coincide use up no budget, so the guard, one more than the child count, is what
    // ends the walk on such a path.
    budget -= left;
    ++nextPoint;
    if (nextPoint >= route->childCount() && !loop) return;
  }
}

}  // namespace dw
