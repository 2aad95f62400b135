/*
 * Measures the distance to the player on each frame and, the first time it falls below the limit,
 * turns his view and plays a warning voice.
 */
#include "wolf/distance_btw_player.h"

#include "gameplay/gameplay_script_handler.h"
#include "platform/audio.h"

namespace dw {

namespace {
using D = DistanceBTW_Player;
constexpr float kWarnWithin = 13;
}  // namespace

void DistanceBTW_Player::reflect(TypeBuilder<D>& b) {
  DW_FIELD(b, D, fps_Player);
  DW_FIELD(b, D, fpsCamera);
  DW_FIELD(b, D, totalDistance);
  DW_FIELD(b, D, once);
  DW_FIELD(b, D, gsh);
}
DW_REGISTER(DistanceBTW_Player);

void DistanceBTW_Player::update() {
  // When the distance cannot be measured the frame ends here; otherwise the initial 0 would count
  // as close and fire the warning.
  if (!engine().guarded("fps_Player", [&] { totalDistance = distance(fps_Player->position(), object().position()); }))
    return;
  if (totalDistance >= kWarnWithin || once) return;
  once = true;
  engine().guarded("fpsCamera", [&] { fpsCamera->lookAt(object().position()); });
  engine().guarded("getAwayFromHim", [&] { gsh->getAwayFromHim->Play(); });
}

}  // namespace dw
