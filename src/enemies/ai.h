// The behaviour controller of every non-player character (zombies, the
// buffalo "Buffalo Animal", the wolf ally "Wolf Helper"): set-up, spawn,
// watch and patrol routines, movement, speed and animation, footsteps, and
// the fighting half: seeing and hearing, the attack routine, one attack and
// turning. Factions: 1 is friendly to the player, anything else hostile.
#pragma once

#include <vector>

#include "enemies/player_view.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/kit/player_motor.h"
#include "platform/kit/waypoint_route.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/kit/weapons.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/runtime.h"

namespace dw {

class NpcGun;
class CharacterDamage;
class CombatantSpawner;
class CombatantRegistry;

class AI : public Component {
 public:
  bool spawned = false;
  ObjRef playerObj;
  ObjRef playerTransform;
  ObjRef baracadeTransform;
  ObjRef downedDoggy;
  ObjRef wolfControlable;
  ObjRef NPCMgrObj;
  ObjRef weaponObj;
  Ref<PlayerMotor> PlayerMotorComponent;
  Ref<NpcGun> NpcGunComponent;
  Ref<WeaponInventory> WeaponInventoryComponent;
  Ref<WeaponState> WeaponStateComponent;
  Ref<CharacterDamage> TargetCharacterDamageComponent;
  Ref<CombatantSpawner> CombatantSpawnerComponent;
  Ref<CombatantRegistry> CombatantRegistryComponent;
  Ref<AI> TargetAIComponent;
  Ref<NavAgent> agent;
  Ref<CapsuleCollider> capsule;
  Ref<Animation> AnimationComponent;
  Ref<Animator> AnimatorComponent;
  float animSpeed = 0;
  bool useAnimator = false;
  ObjRef objectWithAnims;
  float randomSpawnChance = 1;
  float runSpeed = 6;
  float walkSpeed = 1;
  float walkAnimSpeed = 1;
  float runAnimSpeed = 1;
  float speedAmt = 1;
  float rotationSpeed = 5;
  int32_t factionNum = 1;
  bool ignoreFriendlyFire = false;
  bool playerAttacked = false;
  float attackedTime = 0;
  ObjRef myTransform;
  bool huntPlayer = false;
  bool huntBaracade = false;
  bool huntDoggyDowned = false;
  bool huntControllableWolf = false;
  bool patrolOnce = false;
  bool walkOnPatrol = true;
  ObjRef curWayPoint;
  Ref<WaypointRoute> waypointGroup;  // the route to patrol
  int32_t firstWaypoint = 1;
  bool countBackwards = false;
  float pickNextWaypointDistance = 2;
  Vec3 startPosition;
  Ref<AudioSource> footStepsFx;
  std::vector<ClipRef> footSteps;
  float walkStepTime = 1;
  float runStepTime = 1;
  float stepInterval = 0;
  float stepTime = 0;
  float shootRange = 15;
  float attackRange = 30;
  float listenRange = 30;
  float shotDuration = 0;
  float shootAnimSpeed = 1;
  float attackRangeAmt = 30;
  float sneakRangeMod = 0.4f;
  float shootAngle = 3;
  float delayShootTime = 0.35f;
  float eyeHeight = 0.4f;
  bool drawDebugGizmos = false;
  ObjRef target;
  Ref<Collider> targetCol;
  float targetRadius = 0;
  float attackTime = -16;
  bool attackFinished = true;
  bool turning = false;
  float targetDistance = 0;
  Vec3 targetDirection;
  std::vector<RaycastHit> hits;
  bool sightBlocked = false;
  float targetEyeHeight = 0;
  bool pursueTarget = false;
  Vec3 lastVisibleTargetPosition;
  float timeout = 0;
  bool heardPlayer = false;
  bool damaged = false;
  bool damagedState = false;
  int32_t searchMask = 0;
  bool NPC_zombie = false;

  static void reflect(TypeBuilder<AI>& b);

  void onEnable() override;
  void start() override;

  Routine SpawnNPC();
  Routine StandWatch();
  Routine Patrol();
  bool CanSeeTarget();
  Routine Shoot();
  Routine AttackTarget();
  void SearchTarget(Vec3 position);
  Routine RotateTowards(Vec3 position);
  void reached_at_position();
  void MoveTowards(Vec3 position);
  ObjRef PickNextWaypoint(ObjRef currentWaypoint, int32_t curWaypointNumber);
  void SetSpeed(float speed);
  Routine PlayFootSteps();

  // The player as this controller knows it.
  const PlayerView& player() const { return player_; }
  // The player's standard eye height: a quarter of its body capsule's height.
  float playerEyeHeight() const { return 0.25f * player_.capsuleHeight(); }
  // The NPC's eye point and a target's aim point.
  Vec3 eyePoint() const;
  Vec3 aimPoint() const;
  // The routines this controller started, so a death can stop them all.
  void stopBehaviour();

  // Kept by the registry: this controller's slot in its index.
  int32_t registrySlot = -1;

 private:
  // Runs one step of an algorithm; a missing object ends that step only.
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  // Cross-fades to one of the controller's clips. A clip player's states
  // keep their places once made, so a handle found stays right for it; one
  // not found yet is looked up again, as the clip may be added later.
  enum { kIdleClip, kWalkClip, kRunClip, kShootClip, kClipCount };
  void crossFade(Animation& a, int clip, float fade = Animation::kDefaultFade);
  void rangeUpdate();
  void idlePose();
  bool isBuffalo() const { return buffalo_; }

  // The last turning step of a root object: its input, the upright rotation
  // it gave and the rotation the object held once given it.
  struct Turn {
    bool valid = false;
    Quat from;
    Vec3 dir;
    float t = 0;
    Quat to;
    Quat held;
  };

  PlayerView player_;
  Turn turn_;
  ComponentId clipsOf_;
  ClipHandle clips_[kClipCount];
  bool buffalo_ = false;
  int idleFlag_ = -1, walkFlag_ = -1, runFlag_ = -1;
};

}  // namespace dw
