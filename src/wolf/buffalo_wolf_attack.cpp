/*
 * Takes a hunted animal through running its route, being bitten and dying. update steers the agent
 * and starts a pause on reaching a waypoint; onTriggerStay lowers the bar and, at the last bite,
 * raises gotKilled, leaving the death steps to the next update. killingMechs then ends the
 * movement, reports the kill to the level and starts the routine that leaves the meat, which the
 * wolf's health component eats.
 */
#include "wolf/buffalo_wolf_attack.h"

#include "campaign/objective_levels.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/animation.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "wolf/wolf_mech_controls.h"

namespace dw {

namespace {
using B = Buffalo_Wolf_Attack;
constexpr float kReached = 4;        // units from the waypoint
constexpr float kPauseSlowdown = 2;  // agent speed taken off while pausing
constexpr float kBite = 0.66f;       // bar scale one bite takes
// A bar starting at 1 goes to 0.34, then to -0.32, and the third bite finds it below this limit
// and kills.
constexpr float kAlive = 0.05f;      // a bar above this survives the bite
constexpr float kMeatHeight = 2;
}  // namespace

void Buffalo_Wolf_Attack::reflect(TypeBuilder<B>& b) {
  DW_FIELD(b, B, wayPoints);
  DW_FIELD(b, B, waypointLength);
  DW_FIELD(b, B, wolf);
  DW_FIELD(b, B, health_live_bar);
  DW_FIELD(b, B, meatSpawn);
  DW_FIELD(b, B, currentWaypoint);
  DW_FIELD(b, B, agent);
  DW_FIELD(b, B, once);
  DW_FIELD(b, B, pingPong);
  DW_FIELD(b, B, gotAttacked);
  DW_FIELD(b, B, gotKilled);
  DW_FIELD(b, B, onceAttack);
  DW_FIELD(b, B, killedOnce);
  DW_FIELD(b, B, distanceLeft);
  DW_FIELD(b, B, objL);
}
DW_REGISTER(Buffalo_Wolf_Attack);

int Buffalo_Wolf_Attack::level() const {
  const Objective_levels* o = objL.get();
  const Gameplay_Script_Handler* g = o ? o->gsh.get() : nullptr;
  return g ? g->selectedLevel_Prefs : 0;
}

void Buffalo_Wolf_Attack::play(const char* clip) {
  if (Animation* a = object().component<Animation>()) a->Play(clip);
}

void Buffalo_Wolf_Attack::start() {
  agent = getComponent<NavAgent>();
  play("run2");
  wayPoints.clear();
  step("waypointLength", [&] {
    for (SceneObject* child : waypointLength->children()) wayPoints.emplace_back(child);
  });
}

void Buffalo_Wolf_Attack::update() {
  if (gotKilled) {
    if (!killedOnce) {
      killedOnce = true;
      killingMechs();
    }
    return;
  }
  if (currentWaypoint < 0 || static_cast<size_t>(currentWaypoint) >= wayPoints.size()) return;
  const ObjRef target = wayPoints[static_cast<size_t>(currentWaypoint)];
  step("waypoint", [&] {
    distanceLeft = distance(object().position(), target->position());
    if (distanceLeft > kReached) {
      // Re-armed only while the animal is more than 4 units away, so one arrival gives one pause.
      // The next waypoint must therefore lie more than 4 units from where the pause ended, or
      // nothing would move the route on.
      once = false;
      agent->setDestination(target->position());
      agent->resume();
    } else if (!once) {
      once = true;
      pause_ = startRoutine(delayed_MovementPause());
    }
  });
}

Routine Buffalo_Wolf_Attack::delayed_MovementPause() {
  // Once bitten, the animal skips the wait and goes straight on to the next waypoint; with four
  // waypoints, index 3 is followed by 0.
  if (!gotAttacked && !gotKilled) {
    if (NavAgent* a = agent.get()) a->speed -= kPauseSlowdown;
    play("walk2");
    co_await waitSeconds(2);
    play("idle2");
    co_await waitSeconds(2);
    play("run2");
    if (NavAgent* a = agent.get()) a->speed += kPauseSlowdown;
  }
  currentWaypoint += 1;
  if (currentWaypoint == static_cast<int32_t>(wayPoints.size())) currentWaypoint = 0;
}

void Buffalo_Wolf_Attack::onTriggerStay(Collider& other) {
  SceneObject* root = other.object().root().get();
  if (!root || !root->compareTag("Controllable Wolf")) return;
  wolf = root;
  const Wolf_Mech_Controls* controls = root->component<Wolf_Mech_Controls>();
  if (!controls || !controls->attackButton || onceAttack) return;
  // Contact may be reported again while the bodies overlap; this flag makes one bite of it until
  // delayed_AttackNow clears it.
  onceAttack = true;
  gotAttacked = true;
  startRoutine(delayed_AttackNow());
  step("health_live_bar", [&] {
    SceneObject& bar = *health_live_bar;
    Vec3 s = bar.localScale();
    if (s.z > kAlive) {
      s.z -= kBite;
      bar.setLocalScale(s);
      return;
    }
    gotKilled = true;
    if (auto* c = object().component<SphereCollider>()) c->setEnabled(false);
    if (auto* c = object().component<BoxCollider>()) c->setEnabled(false);
  });
}

Routine Buffalo_Wolf_Attack::delayed_AttackNow() {
  co_await waitSeconds(2);
  onceAttack = false;
}

void Buffalo_Wolf_Attack::killingMechs() {
  play("die");
  // A pause still waiting would otherwise play idle or run over the death clip and move the route
  // on.
  stopRoutine(pause_);
  if (NavAgent* a = agent.get()) a->stop();
  const int L = level();
  if (L == 9) {
    step("objective", [&] { objL->advance(); });
  }
  if (L == 30) {
    step("totalBuffalo_killed", [&] {
      // The count lives on the shared controller, since each buffalo has its own component and
      // level 30 looks for the second kill.
      Gameplay_Script_Handler& g = *objL->gsh;
      g.totalBuffalo_killed += 1;
      objL->changeWolf_ObjectiveArrow();
      if (g.totalBuffalo_killed == 2) objL->changeWolf_ObjectiveArrow();
    });
  }
  startRoutine(delayed_meatSpawn());
}

Routine Buffalo_Wolf_Attack::delayed_meatSpawn() {
  co_await waitSeconds(4);
  // Only the children are hidden; the object itself stays active, and its position and rotation
  // place the meat.
  for (SceneObject* child : object().children()) child->setActive(false);
  step("meatSpawn", [&] {
    engine().instantiate(meatSpawn, object().position() + Vec3::up() * kMeatHeight, object().rotation());
  });
  if (level() == 9) step("wolf arrow", [&] { objL->changeWolf_ObjectiveArrow(); });
}

}  // namespace dw
