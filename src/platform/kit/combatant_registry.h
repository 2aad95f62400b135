// The kit's registry of non-player characters, on "NPC Manager": the list of
// registered controllers and the search for the nearest hostile.
//
// The search uses one spatial grid per faction, refreshed from the
// characters' positions at most once per frame, so its cost depends on the
// characters near the searcher, not on how many there are far away. The
// player counts as a target of faction 1.
#pragma once

#include <map>
#include <vector>

#include "platform/runtime.h"
#include "platform/spatial.h"

namespace dw {

class AI;

class CombatantRegistry : public Component {
 public:
  std::vector<Ref<AI>> Npcs;
  float gridCellSize = 16;  // metres per grid cell

  static void reflect(TypeBuilder<CombatantRegistry>& b);

  // Registers a controller (once).
  void add(AI& npc);
  void unregister(AI& npc);
  void unregister(Ref<AI> npc);
  int32_t count() const { return static_cast<int32_t>(Npcs.size()); }
  // `liveCount` in scene files and scripts: the count, read only (writes are ignored).
  void setLiveCount(int32_t) {}

  // The nearest hostile of `faction` within `range` of the NPC: the player
  // (faction 1; a crouching player only within range × the NPC's
  // sneakRangeMod, a prone one within 0.75 of that, unless the NPC heard
  // it) or another registered character of a different faction. When one is
  // found it becomes the NPC's target. Returns it, or an empty reference.
  ObjRef findClosestTarget(ObjRef npcObj, float range, int32_t faction);

  void onDisable() override;

 private:
  struct Slot {
    Ref<AI> ai;
    int32_t faction = 0;
    bool live = false;
    Vec3 pos;  // where its grid has it
  };
  void refresh();
  SpatialGrid& gridFor(int32_t faction);
  void drop(int32_t slot);

  std::vector<Slot> slots_;
  std::vector<int32_t> free_;
  std::map<int32_t, SpatialGrid> grids_;  // ordered: deterministic walks
  int64_t refreshedFrame_ = -1;
  bool dirty_ = true;
  size_t listed_ = 0;  // entries of Npcs put there by add, less those unregistered
};

}  // namespace dw
