/*
 * Recomputes a label on each update from two positions; both references are followed inside one
 * guarded step, so if either is missing the last text stays and the next frame tries again.
 */
#include "gameplay/total_distance_player_weapon.h"

#include "campaign/level_complete_mechs.h"
#include "platform/widgets.h"

namespace dw {

void Total_Distance_Player_Weapon::reflect(TypeBuilder<Total_Distance_Player_Weapon>& b) {
  DW_FIELD(b, Total_Distance_Player_Weapon, fps_player);
  DW_FIELD(b, Total_Distance_Player_Weapon, text_mesh);
}
DW_REGISTER(Total_Distance_Player_Weapon);

void Total_Distance_Player_Weapon::update() {
  engine().guarded("distance label", [&] {
    text_mesh->setText(goal_marker::distanceText(distance(fps_player->position(), object().position())));
  });
}

}  // namespace dw
