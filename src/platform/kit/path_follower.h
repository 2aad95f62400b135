// The kit's path follower: moves its object along a path of points (the
// children of `path`, in order) at `speed` metres a second, facing where it
// goes. At the last point it starts again from the first when `loop` is set,
// otherwise it stays there. `stop` halts it where it stands; `play` goes on.
#pragma once

#include "platform/runtime.h"

namespace dw {

class PathFollower : public Component {
 public:
  ObjRef path;
  float speed = 1;
  bool loop = true;
  bool playing = true;
  int32_t nextPoint = 0;  // child of `path` walked to

  static void reflect(TypeBuilder<PathFollower>& b);

  void update() override;

  void play() { playing = true; }
  void stop() { playing = false; }
};

}  // namespace dw
