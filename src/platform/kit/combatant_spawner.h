// The kit's spawner of non-player characters: copies its template at its
// spawn points (in turn), up to `maxAlive` at a time, every `spawnInterval`
// seconds while switched on (0: only when `spawnNPC` is called), gives each
// copy its route and hunt flag, and starts the copy's spawn routine itself.
#pragma once

#include <vector>

#include "platform/kit/waypoint_route.h"
#include "platform/runtime.h"

namespace dw {

class AI;

class CombatantSpawner : public Component {
 public:
  ObjRef npcTemplate;              // the character to copy (a prefab value)
  std::vector<ObjRef> spawnPoints; // where copies appear; the spawner itself when empty
  Ref<WaypointRoute> waypointGroup;
  int32_t firstWaypoint = 1;
  bool huntPlayer = false;
  int32_t maxAlive = 5;
  float spawnInterval = 0;
  std::vector<Ref<AI>> spawnedNpcs;
  int32_t totalSpawned = 0;

  static void reflect(TypeBuilder<CombatantSpawner>& b);
  void onEnable() override;

  // Creates one character now (if below maxAlive); returns it.
  ObjRef spawnNPC();
  void spawnOne() { spawnNPC(); }
  void unregisterSpawned(AI& npc);
  int32_t aliveCount() const;

 private:
  Routine spawning();
  size_t nextPoint_ = 0;
};

}  // namespace dw
