// A buffalo the playable wolf hunts (levels 9 and 30). It runs a closed
// loop of waypoints on the navigation mesh, slowing to a walk and pausing
// at each one until the wolf first bites it; then it runs without pausing.
// Each bite (at most one per 2 s) takes 0.66 off its floating bar's z
// scale; a bite when the bar is at 0.05 or below kills it, and 4 s later
// the body gives way to a piece of meat 2 units above where it fell.
#pragma once

#include <vector>

#include "platform/runtime.h"

namespace dw {

class NavAgent;
class Objective_levels;

class Buffalo_Wolf_Attack : public Component {
 public:
  std::vector<ObjRef> wayPoints;  // the route, built when the level starts
  ObjRef waypointLength;          // parent of the route: its children in order
  ObjRef wolf;                    // the wolf's root object, recorded at each contact
  ObjRef health_live_bar;         // its local z scale is the remaining health
  ObjRef meatSpawn;               // template of the meat (root tagged "Wolf Meat")
  int32_t currentWaypoint = 0;
  Ref<NavAgent> agent;
  bool once = false;              // the pause for the current waypoint was started
  bool pingPong = false;          // declared for the scenes; not used
  bool gotAttacked = false;
  bool gotKilled = false;
  bool onceAttack = false;        // a bite counted less than 2 s ago
  bool killedOnce = false;        // the death steps have run
  float distanceLeft = 0;         // to the current waypoint
  Ref<Objective_levels> objL;     // set in the scene; its gsh gives the controller

  static void reflect(TypeBuilder<Buffalo_Wolf_Attack>& b);

  void start() override;
  void update() override;
  void onTriggerStay(Collider& other) override;

  Routine delayed_MovementPause();
  Routine delayed_AttackNow();
  Routine delayed_meatSpawn();
  void killingMechs();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  int level() const;
  void play(const char* clip);
  RoutineId pause_;
};

}  // namespace dw
