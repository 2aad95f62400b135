/*
 * Keeps each registered AI in a numbered slot and uses that number both as its id in its faction's
 * grid and as the AI's registrySlot. add fills the slot and grid entry at once. findClosestTarget
 * first calls refresh, which brings slots and grids in line with the characters once per frame,
 * then searches the other factions' grids and weighs the player against the best hit. A slot's
 * faction and pos must match what its grid holds: removal goes by the one, and skipping unmoved
 * characters by the other.
 */
#include "platform/kit/combatant_registry.h"

#include <algorithm>
#include <cmath>

#include "enemies/ai.h"

namespace dw {

void CombatantRegistry::reflect(TypeBuilder<CombatantRegistry>& b) {
  DW_FIELD(b, CombatantRegistry, Npcs);
  DW_FIELD(b, CombatantRegistry, gridCellSize);
  b.property("liveCount", &CombatantRegistry::count, &CombatantRegistry::setLiveCount);
}
DW_REGISTER(CombatantRegistry);

// A grid is built on a faction's first use with the cell size of that moment; later changes to
// gridCellSize leave it as it is.
SpatialGrid& CombatantRegistry::gridFor(int32_t faction) {
  auto it = grids_.find(faction);
  if (it == grids_.end()) it = grids_.emplace(faction, SpatialGrid(gridCellSize)).first;
  return it->second;
}

void CombatantRegistry::add(AI& npc) {
  Ref<AI> ref(&npc);
  // While Npcs is the list built here (it is a scene field that others may
  // edit), the controller's slot tells whether it is in it; otherwise look.
  const int32_t known = npc.registrySlot;
  const bool listed = Npcs.size() == listed_
                          ? known >= 0 && static_cast<size_t>(known) < slots_.size() &&
                                slots_[static_cast<size_t>(known)].live && slots_[static_cast<size_t>(known)].ai == ref
                          : std::find(Npcs.begin(), Npcs.end(), ref) != Npcs.end();
  if (listed) return;
  Npcs.push_back(ref);
  ++listed_;
  int32_t slot;
  // Freed numbers are reused before slots_ grows, so an old registrySlot may name another
  // character's slot. That is why slots are also compared by reference.
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<int32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[static_cast<size_t>(slot)];
  s.ai = ref;
  s.faction = npc.factionNum;
  s.live = true;
  npc.registrySlot = slot;
  s.pos = npc.object().position();
  gridFor(s.faction).insert(slot, s.pos);
}

// Removes from the grid of the recorded faction, which may lag behind the character's current
// factionNum. The live test keeps a number from entering free_ twice.
void CombatantRegistry::drop(int32_t slot) {
  Slot& s = slots_[static_cast<size_t>(slot)];
  if (!s.live) return;
  gridFor(s.faction).remove(slot);
  s.live = false;
  s.ai = {};
  free_.push_back(slot);
}

void CombatantRegistry::unregister(AI& npc) {
  Ref<AI> ref(&npc);
  auto it = std::find(Npcs.begin(), Npcs.end(), ref);
  if (it != Npcs.end()) {
    Npcs.erase(it);
    --listed_;
  }
  const int32_t slot = npc.registrySlot;
  if (slot >= 0 && static_cast<size_t>(slot) < slots_.size() && slots_[static_cast<size_t>(slot)].ai == ref) drop(slot);
  npc.registrySlot = -1;
}

void CombatantRegistry::unregister(Ref<AI> npc) {
  if (AI* a = npc.get()) unregister(*a);
}

void CombatantRegistry::onDisable() { refreshedFrame_ = -1; }

void CombatantRegistry::refresh() {
  const int64_t frame = engine().frameCount();
  if (frame == refreshedFrame_) return;
  refreshedFrame_ = frame;
  bool dropped = false;
  // The walk is bound by loading each character and then its object: the
  // character is asked for well ahead, its object once it has arrived.
  Engine& e = engine();
  constexpr size_t kAhead = 8;
  auto later = [&](size_t j) -> const AI* {
    return j < slots_.size() && slots_[j].live ? static_cast<const AI*>(e.resolve(slots_[j].ai.id())) : nullptr;
  };
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (const AI* n = later(i + 2 * kAhead)) {
      __builtin_prefetch(n);
      __builtin_prefetch(&n->factionNum);
    }
    if (const AI* n = later(i + kAhead)) n->object().prefetchTransform();
    Slot& s = slots_[i];
    if (!s.live) continue;
    const int32_t id = static_cast<int32_t>(i);
    AI* a = s.ai.get();
    if (!a) {  // destroyed without unregistering
      drop(id);
      dropped = true;
      continue;
    }
    const Vec3 p = a->object().position();
    // The entry must leave the old grid before s.faction is overwritten, as that field is the only
    // record of which grid holds it.
    if (a->factionNum != s.faction) {
      gridFor(s.faction).remove(id);
      s.faction = a->factionNum;
      gridFor(s.faction).insert(id, p);
      s.pos = p;
    } else if (!sameBits(p, s.pos)) {  // the grid holds s.pos
      gridFor(s.faction).move(id, p);
      s.pos = p;
    }
  }
  // The list may hold controllers that are gone. While it is the list built
  // here, only those just dropped can be.
  if (dropped || Npcs.size() != listed_) {
    // Read before the erase, which changes the size being compared.
    const bool ours = Npcs.size() == listed_;
    const size_t gone = std::erase_if(Npcs, [](const Ref<AI>& r) { return !r; });
    if (ours) listed_ -= gone;
  }
}

ObjRef CombatantRegistry::findClosestTarget(ObjRef npcObj, float range, int32_t faction) {
  SceneObject* me = npcObj.get();
  if (!me) return {};
  AI* ai = me->component<AI>();
  if (!ai) return {};
  refresh();
  const Vec3 p = me->position();

  // The nearest hostile character: a search per other faction's grid.
  int bestId = -1;
  float bestD2 = range * range;
  const int32_t self = ai->registrySlot;
  for (auto& [f, grid] : grids_) {
    if (f == faction) continue;
    // The radius shrinks to the best distance so far, so later grids need not look further out
    // than the hit already in hand.
    int id = grid.nearest(p, std::sqrt(bestD2), [&](int i) { return i != self; });
    if (id < 0) continue;
    float d2 = (grid.position(id) - p).sqrLength();
    // On equal distances the lower slot number wins, whatever the order of the grids.
    if (bestId < 0 || d2 < bestD2 || (d2 == bestD2 && id < bestId)) {
      bestId = id;
      bestD2 = d2;
    }
  }
  // The search radius went through a square root, so a hit just past the range could slip in by
  // rounding; this compares the squares again.
  if (bestId >= 0 && !(bestD2 <= range * range)) bestId = -1;

  // The player, friendly to the player's side (faction 1).
  bool playerBest = false;
  if (faction != 1)
    if (SceneObject* pl = ai->playerTransform.get()) {
      const PlayerView& view = ai->player();
      float reach = range;
      // With range 40 and sneakRangeMod 0.5, an unheard crouching player is noticed within 20 and
      // a prone one within 15.
      if (!ai->heardPlayer) {
        if (view.prone())
          reach = range * ai->sneakRangeMod * 0.75f;
        else if (view.crouched())
          reach = range * ai->sneakRangeMod;
      }
      const float d2 = (pl->position() - p).sqrLength();
      // At equal distance the character is kept over the player.
      if (d2 <= reach * reach && (bestId < 0 || d2 < bestD2)) playerBest = true;
    }

  if (playerBest) {
    ai->target = ai->playerTransform;
    ai->targetEyeHeight = ai->playerEyeHeight();
    ai->TargetAIComponent = {};
    engine().guarded("registry: player aim point", [&] { ai->lastVisibleTargetPosition = ai->aimPoint(); });
    return ai->target;
  }
  if (bestId < 0) return {};
  AI* other = slots_[static_cast<size_t>(bestId)].ai.get();
  // As refresh runs once per frame, a character destroyed later in that frame can still be found
  // in its grid. The result is then empty and the NPC's target is left as it was.
  if (!other) return {};
  ai->target = other->object().ref();
  ai->targetEyeHeight = other->eyeHeight;
  ai->TargetAIComponent = Ref<AI>(other);
  ai->lastVisibleTargetPosition = ai->aimPoint();
  return ai->target;
}

}  // namespace dw
