/*
 * Makes copies of a template character on a timer or on call, and hands each its route and hunt
 * flag before switching it on. spawnedNpcs holds the copies that have an AI; spawnNPC first clears
 * out the missing ones, then compares the rest with maxAlive.
 */
#include "platform/kit/combatant_spawner.h"

#include <algorithm>

#include "enemies/ai.h"

namespace dw {

void CombatantSpawner::reflect(TypeBuilder<CombatantSpawner>& b) {
  DW_FIELD(b, CombatantSpawner, npcTemplate);
  DW_FIELD(b, CombatantSpawner, spawnPoints);
  DW_FIELD(b, CombatantSpawner, waypointGroup);
  DW_FIELD(b, CombatantSpawner, firstWaypoint);
  DW_FIELD(b, CombatantSpawner, huntPlayer);
  DW_FIELD(b, CombatantSpawner, maxAlive);
  DW_FIELD(b, CombatantSpawner, spawnInterval);
  DW_FIELD(b, CombatantSpawner, spawnedNpcs);
  DW_FIELD(b, CombatantSpawner, totalSpawned);
  DW_OP(b, CombatantSpawner, spawnOne);
}
DW_REGISTER(CombatantSpawner);

void CombatantSpawner::onEnable() {
  if (spawnInterval > 0) startRoutine(spawning());
}

Routine CombatantSpawner::spawning() {
  for (;;) {
    // The wait comes first, so the first copy appears one interval after enabling.
    co_await waitSeconds(spawnInterval);
    spawnNPC();
  }
}

// Missing entries can stay in the list until the next spawn or unregister, so they are skipped
// here.
int32_t CombatantSpawner::aliveCount() const {
  return static_cast<int32_t>(std::count_if(spawnedNpcs.begin(), spawnedNpcs.end(), [](const Ref<AI>& r) { return bool(r); }));
}

ObjRef CombatantSpawner::spawnNPC() {
  std::erase_if(spawnedNpcs, [](const Ref<AI>& r) { return !r; });
  SceneObject* tpl = npcTemplate.get();
  if (!tpl || static_cast<int32_t>(spawnedNpcs.size()) >= maxAlive) return {};
  SceneObject* at = &object();
  if (!spawnPoints.empty()) {
    // With three points the fourth turn is back at point 0. The turn advances even when the point
    // is missing, and the copy then appears at the spawner.
    SceneObject* p = spawnPoints[nextPoint_ % spawnPoints.size()].get();
    nextPoint_++;
    if (p) at = p;
  }
  // The copy is made switched off so its controller's set-up runs after it
  // knows it comes from the spawner (and so leaves the spawn routine to us).
  // A live template is copied as it is and the copy's own start is undone.
  const bool live = tpl->activeInHierarchy();
  // Active itself but not in the hierarchy means a parent is off; only then is the template's own
  // flag cleared for the copying and put back after it.
  const bool wasActive = tpl->activeSelf();
  if (!live && wasActive) tpl->setActive(false);
  ObjRef copy = engine().instantiate(tpl->ref(), at->position(), at->rotation());
  if (!live && wasActive) tpl->setActive(true);
  SceneObject* o = copy.get();
  if (!o) return {};
  AI* ai = o->component<AI>();
  if (ai) {
    if (live) ai->stopAllRoutines();
    ai->spawned = true;
    ai->CombatantSpawnerComponent = Ref<CombatantSpawner>(this);
    ai->waypointGroup = waypointGroup;
    ai->firstWaypoint = firstWaypoint;
    ai->walkOnPatrol = false;
    ai->huntPlayer = huntPlayer;
    spawnedNpcs.emplace_back(ai);
  }
  o->setActive(true);
  ++totalSpawned;
  // Comes after setActive, since the test needs the copy switched on.
  if (ai && ai->isActiveAndEnabled()) ai->startRoutine(ai->SpawnNPC());
  return copy;
}

void CombatantSpawner::unregisterSpawned(AI& npc) {
  Ref<AI> ref(&npc);
  std::erase_if(spawnedNpcs, [&](const Ref<AI>& r) { return r == ref || !r; });
}

}  // namespace dw
