// A zombie that hunts the playable wolf (levels 17, 25 and 35): it chases
// the wolf on the navigation mesh, strikes it while in reach and dies of
// the wolf's second bite. Its death advances the level.
//
// Contact comes from trigger stays in the physics step. While the wolf
// bites (its attack is in progress), each contact counts a bite 2 s later;
// otherwise the zombie strikes: 0.5 s into its "shoot" clip the wolf reels,
// and at the clip's nominal length after that the blow costs the wolf 5
// health, even if the wolf has left reach meanwhile.
#pragma once

#include "platform/runtime.h"

namespace dw {

class NavAgent;
class Animation;
class Gameplay_Script_Handler;
class Objective_levels;

class Wolf_ZombieKiller : public Component {
 public:
  ObjRef Kill_Object;           // the chase target: the wolf
  Ref<NavAgent> agent;          // own agent, fetched when the level starts
  bool zombie_attacking = false;  // the wolf is in reach; the chase is suspended
  bool onceStay = false;        // a blow or a bite is in progress; contact is ignored
  bool applyingDamage = false;  // a blow is in progress
  bool player_attacking = false;  // the wolf's attackButton, refreshed every frame
  bool onceCallRTC = false;     // dead
  bool onceLevelCompleteRTC = false;  // level 25's completion step has fired
  int32_t tempRange = 0;        // the last blow direction drawn (1 to 3)
  int32_t wolfAttackCounter = 0;  // bites taken
  Ref<Animation> anim;          // own clip player
  ObjRef wolf;                  // the playable wolf (its Wolf_Mech_Controls is read)
  Ref<Gameplay_Script_Handler> gsh;
  Ref<Objective_levels> objL;   // taken from gsh when the level starts

  static void reflect(TypeBuilder<Wolf_ZombieKiller>& b);

  void start() override;
  void update() override;
  void onTriggerStay(Collider& other) override;
  void onTriggerExit(Collider& other) override;

  Routine wolf_hasAttackWaiting();
  Routine applyDamage_Character(ObjRef wolfRoot);

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  int level() const;
  void die();
  void advance(bool popUpFirst);
};

}  // namespace dw
