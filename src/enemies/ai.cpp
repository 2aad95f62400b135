/*
 * Runs a non-player character as a set of coroutines that hand over to one another. onEnable
 * caches components and starts SpawnNPC, which chooses between hunting, patrolling and standing
 * watch. The watch and patrol loops look for a target about once a second and wait while
 * AttackTarget runs; that loop is paced by physics steps and waits in turn for Shoot. The routines
 * work together through shared fields: target, heardPlayer and timeout decide whether a fight goes
 * on, speedAmt must be set before a move is ordered, and attackFinished holds back movement during
 * an attack.
 */
#include "enemies/ai.h"

#include <cmath>

#include "platform/kit/combatant_registry.h"
#include "platform/kit/npc_gun.h"

namespace dw {

namespace {

constexpr const char* kNoNavmesh =
    "<color=red>NPC can't find Navmesh:</color> Please bake Navmesh for this scene or reposition NPC closer to navmesh.";

double now() { return engine().time(); }

}  // namespace

void AI::reflect(TypeBuilder<AI>& b) {
  DW_FIELD(b, AI, spawned);
  DW_FIELD(b, AI, playerObj);
  DW_FIELD(b, AI, playerTransform);
  DW_FIELD(b, AI, baracadeTransform);
  DW_FIELD(b, AI, downedDoggy);
  DW_FIELD(b, AI, wolfControlable);
  DW_FIELD(b, AI, NPCMgrObj);
  DW_FIELD(b, AI, weaponObj);
  DW_FIELD(b, AI, PlayerMotorComponent);
  DW_FIELD(b, AI, NpcGunComponent);
  DW_FIELD(b, AI, WeaponInventoryComponent);
  DW_FIELD(b, AI, WeaponStateComponent);
  DW_FIELD(b, AI, TargetCharacterDamageComponent);
  DW_FIELD(b, AI, CombatantSpawnerComponent);
  DW_FIELD(b, AI, CombatantRegistryComponent);
  DW_FIELD(b, AI, TargetAIComponent);
  DW_FIELD(b, AI, agent);
  DW_FIELD(b, AI, capsule);
  DW_FIELD(b, AI, AnimationComponent);
  DW_FIELD(b, AI, AnimatorComponent);
  DW_FIELD(b, AI, animSpeed);
  DW_FIELD(b, AI, useAnimator);
  DW_FIELD(b, AI, objectWithAnims);
  DW_FIELD(b, AI, randomSpawnChance);
  DW_FIELD(b, AI, runSpeed);
  DW_FIELD(b, AI, walkSpeed);
  DW_FIELD(b, AI, walkAnimSpeed);
  DW_FIELD(b, AI, runAnimSpeed);
  DW_FIELD(b, AI, speedAmt);
  DW_FIELD(b, AI, rotationSpeed);
  DW_FIELD(b, AI, factionNum);
  DW_FIELD(b, AI, ignoreFriendlyFire);
  DW_FIELD(b, AI, playerAttacked);
  DW_FIELD(b, AI, attackedTime);
  DW_FIELD(b, AI, myTransform);
  DW_FIELD(b, AI, huntPlayer);
  DW_FIELD(b, AI, huntBaracade);
  DW_FIELD(b, AI, huntDoggyDowned);
  DW_FIELD(b, AI, huntControllableWolf);
  DW_FIELD(b, AI, patrolOnce);
  DW_FIELD(b, AI, walkOnPatrol);
  DW_FIELD(b, AI, curWayPoint);
  DW_FIELD(b, AI, waypointGroup);
  DW_FIELD(b, AI, firstWaypoint);
  DW_FIELD(b, AI, countBackwards);
  DW_FIELD(b, AI, pickNextWaypointDistance);
  DW_FIELD(b, AI, startPosition);
  DW_FIELD(b, AI, footStepsFx);
  DW_FIELD(b, AI, footSteps);
  DW_FIELD(b, AI, walkStepTime);
  DW_FIELD(b, AI, runStepTime);
  DW_FIELD(b, AI, stepInterval);
  DW_FIELD(b, AI, stepTime);
  DW_FIELD(b, AI, shootRange);
  DW_FIELD(b, AI, attackRange);
  DW_FIELD(b, AI, listenRange);
  DW_FIELD(b, AI, shotDuration);
  DW_FIELD(b, AI, shootAnimSpeed);
  DW_FIELD(b, AI, attackRangeAmt);
  DW_FIELD(b, AI, sneakRangeMod);
  DW_FIELD(b, AI, shootAngle);
  DW_FIELD(b, AI, delayShootTime);
  DW_FIELD(b, AI, eyeHeight);
  DW_FIELD(b, AI, drawDebugGizmos);
  DW_FIELD(b, AI, target);
  DW_FIELD(b, AI, targetCol);
  DW_FIELD(b, AI, targetRadius);
  DW_FIELD(b, AI, attackTime);
  DW_FIELD(b, AI, attackFinished);
  DW_FIELD(b, AI, turning);
  DW_FIELD(b, AI, targetDistance);
  DW_FIELD(b, AI, targetDirection);
  DW_FIELD(b, AI, sightBlocked);
  DW_FIELD(b, AI, targetEyeHeight);
  DW_FIELD(b, AI, pursueTarget);
  DW_FIELD(b, AI, lastVisibleTargetPosition);
  DW_FIELD(b, AI, timeout);
  DW_FIELD(b, AI, heardPlayer);
  DW_FIELD(b, AI, damaged);
  DW_FIELD(b, AI, damagedState);
  DW_FIELD(b, AI, searchMask);
  DW_FIELD(b, AI, NPC_zombie);
  DW_OP(b, AI, reached_at_position);
  DW_OP(b, AI, MoveTowards);
  DW_OP(b, AI, SearchTarget);
  DW_OP(b, AI, SetSpeed);
  DW_OP(b, AI, CanSeeTarget);
}
DW_REGISTER(AI);

// ---- set-up -------------------------------------------------------------------

void AI::onEnable() {
  SceneObject& me = object();
  myTransform = me.ref();
  startPosition = me.position();
  timeout = 0;
  capsule = me.getComponent<CapsuleCollider>();
  buffalo_ = me.name().find("Buffalo Animal") != std::string::npos;

  step("AI set-up: footstep source", [&] {
    footStepsFx = me.addComponent<AudioSource>();
    AudioSource& fx = *footStepsFx;
    fx.spatialBlend = 1;
    fx.volume = 1;
    fx.pitch = 1;
    fx.dopplerLevel = 0;
    fx.bypassEffects = true;
    fx.bypassListenerEffects = true;
    fx.bypassReverbZones = true;
    fx.maxDistance = 10;
    fx.rolloff = AudioRolloff::Linear;
  });

  searchMask = Physics::layerMask({10, 11, 13, 19, 20});
  if (!objectWithAnims) objectWithAnims = me.ref();

  // The ids start at -1, so they are looked up on the first enable and kept when the component is
  // enabled again.
  if (idleFlag_ < 0) {
    idleFlag_ = Animator::paramId("Idle");
    walkFlag_ = Animator::paramId("Walk");
    runFlag_ = Animator::paramId("Run");
  }
  step("AI set-up: animation", [&] {
    if (useAnimator) {
      AnimatorComponent = objectWithAnims->getComponent<Animator>();
    } else {
      AnimationComponent = objectWithAnims->getComponent<Animation>();
      Animation& a = *AnimationComponent;
      a.wrapMode = WrapMode::Loop;
      a.setWrapMode("shoot", WrapMode::Once);
      a.setLayer("idle", -1);
      a.setLayer("walk", -1);
      a.setLayer("run", -1);
      a.setSpeed("walk", walkAnimSpeed);
      a.setSpeed("shoot", shootAnimSpeed);
      a.setSpeed("run", runAnimSpeed);
      a.Stop();
    }
  });

  player_ = PlayerView::find();
  playerObj = player_.playerObj;
  playerTransform = player_.playerObj;
  PlayerMotorComponent = player_.motor;
  WeaponInventoryComponent = player_.inventory;

  NpcGunComponent = me.getComponent<NpcGun>();
  agent = me.getComponent<NavAgent>();
  step("AI set-up: agent", [&] {
    agent->speed = runSpeed;
    agent->acceleration = 60;
    agent->radius = capsule->radius;
  });
  // A capsule 2 high gives 2.5. This has its own step, so a missing capsule leaves the distance at
  // its earlier value and the rest of the set-up still runs.
  step("AI set-up: ranges", [&] { pickNextWaypointDistance = 1.25f * capsule->height; });
  attackRangeAmt = attackRange;

  step("AI set-up: idle pose", [&] {
    if (useAnimator) {
      Animator& an = *AnimatorComponent;
      an.setBool(idleFlag_, true);
      an.setBool(walkFlag_, false);
      an.setBool(runFlag_, false);
    } else {
      crossFade(*AnimationComponent, kIdleClip, 0.3f);
    }
  });

  // With spawned set, neither watch nor patrol begins here; they begin once SpawnNPC is started on
  // the character.
  if (!spawned) startRoutine(SpawnNPC());
  // attackRangeAmt was copied above, before this change, so the wider range reaches the sight
  // checks when rangeUpdate next runs.
  if (me.name() == "Wolf Helper") attackRange = 100;
}

void AI::start() {
  NPCMgrObj = engine().find("NPC Manager");
  if (SceneObject* mgr = NPCMgrObj.get()) CombatantRegistryComponent = mgr->getComponent<CombatantRegistry>();
  // With a randomSpawnChance of 0.25, a draw of 0.6 destroys the object and a draw of 0.1 keeps
  // it. Returning at once keeps a destroyed character out of the registry.
  if (random().value() > randomSpawnChance) {
    engine().destroy(object().ref());
    return;
  }
  step("AI registration", [&] { CombatantRegistryComponent->add(*this); });
}

// ---- points -------------------------------------------------------------------

Vec3 AI::eyePoint() const {
  const SceneObject& me = object();
  return me.position() + me.up() * eyeHeight;
}

Vec3 AI::aimPoint() const {
  const SceneObject& t = *target;
  return t.position() + t.up() * targetEyeHeight;
}

void AI::stopBehaviour() { stopAllRoutines(); }

// ---- spawn, watch, patrol -----------------------------------------------------

Routine AI::SpawnNPC() {
  co_await waitSeconds(1);
  // A character without an agent on the navmesh stops here for good: no footstep, watch, patrol or
  // attack routine is started, and the check is not repeated.
  NavAgent* ag = agent.get();
  if (!ag || !ag->isOnNavMesh()) {
    logInfo(kNoNavmesh);
    co_return;
  }
  startRoutine(PlayFootSteps());

  // Faction 2 makes CanSeeTarget choose the target anew at each check. A hunter goes straight into
  // AttackTarget with no watch loop around it, so if its target disappears the routine ends and
  // nothing here starts it again.
  if (huntPlayer) {
    factionNum = 2;
    target = playerTransform;
    targetEyeHeight = playerEyeHeight();
    step("hunter's target", [&] { lastVisibleTargetPosition = aimPoint(); });
    attackRange = 2048;
    startRoutine(AttackTarget());
    speedAmt = runSpeed;
    step("hunter's first move", [&] { MoveTowards(target->position()); });
    co_return;
  }

  if (WaypointRoute* route = waypointGroup.get()) {
    // firstWaypoint counts from 1, so 1 means index 0. A value of 0, one past the end of the
    // route, or an empty entry falls through to standing watch at startPosition.
    int32_t i = firstWaypoint - 1;
    if (i >= 0 && static_cast<size_t>(i) < route->wayPoints.size())
      if (SceneObject* wp = route->wayPoints[static_cast<size_t>(i)].get()) {
        curWayPoint = wp->ref();
        speedAmt = runSpeed;
        startPosition = wp->position();
        MoveTowards(startPosition);
        startRoutine(Patrol());
        co_return;
      }
  }

  MoveTowards(startPosition);
  startRoutine(StandWatch());
}

// Triples the range for six seconds after attackedTime. With an attackRange of 30 and an
// attackedTime of 100, the range is 90 until time 106 and 30 from then on.
void AI::rangeUpdate() {
  if (huntPlayer) return;
  attackRangeAmt = static_cast<double>(attackedTime) + 6.0 > now() ? 3 * attackRange : attackRange;
}

void AI::idlePose() {
  if (useAnimator) {
    if (Animator* an = AnimatorComponent.get()) an->setBool(idleFlag_, true);
  } else if (Animation* a = AnimationComponent.get()) {
    crossFade(*a, kIdleClip, 0.3f);
  }
}

Routine AI::StandWatch() {
  for (;;) {
    rangeUpdate();
    bool attack = false;
    step("watch: look", [&] { attack = (target && CanSeeTarget()) || heardPlayer; });
    if (attack) {
      RoutineId id = startRoutine(AttackTarget());
      // Waiting for the fight to end keeps this loop from starting a second AttackTarget beside
      // the first.
      co_await id;
    } else {
      step("watch: search", [&] {
        CombatantRegistryComponent->findClosestTarget(object().ref(), attackRangeAmt, factionNum);
      });
    }
    step("watch: post", [&] {
      // Shoot sets attackTime two seconds ahead, so after a shot at time 50 the character does not
      // go back to its post or settle into idle before 52.
      if (attackTime < now()) {
        if (distance(startPosition, object().position()) > pickNextWaypointDistance) {
          speedAmt = walkSpeed;
          MoveTowards(startPosition);
        } else {
          speedAmt = 0;
          SetSpeed(0);
          idlePose();
        }
      }
    });
    co_await waitSeconds(1);
  }
}

Routine AI::Patrol() {
  for (;;) {
    // These raw pointers, and the list taken from the route, are good only until the next
    // co_await, since objects may be destroyed during a wait. Each pass therefore fetches them
    // again from the references.
    WaypointRoute* route = waypointGroup.get();
    SceneObject* wp = curWayPoint.get();
    if (!wp || !route) {
      startRoutine(StandWatch());
      co_return;
    }
    const Vec3 p = wp->position();
    const float d = distance(p, object().position());
    const auto& list = route->wayPoints;
    // Stays -1 when curWayPoint is not on the route; PickNextWaypoint then gives index 0 going
    // forwards, or 1 going backwards.
    int32_t n = -1;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == curWayPoint) {
        n = static_cast<int32_t>(i);
        break;
      }
    const int32_t count = static_cast<int32_t>(list.size());

    // A one-time patrol ends at the last waypoint, which becomes the post that StandWatch returns
    // to. At earlier waypoints the branch below moves on as usual.
    if (patrolOnce && n == count - 1) {
      if (d < pickNextWaypointDistance) {
        speedAmt = 0;
        startPosition = p;
        startRoutine(StandWatch());
        co_return;
      }
    } else if (d < pickNextWaypointDistance) {
      // A single waypoint has no neighbour: the pick would work out 0 - 1 and return an empty
      // reference. The character takes the point as its post instead.
      if (count == 1) {
        speedAmt = 0;
        startPosition = p;
        startRoutine(StandWatch());
        co_return;
      }
      curWayPoint = PickNextWaypoint(curWayPoint, n);
      if (spawned) walkOnPatrol = true;
    }

    rangeUpdate();
    bool attack = false;
    step("patrol: look", [&] { attack = (target && CanSeeTarget()) || heardPlayer; });
    if (attack) {
      RoutineId id = startRoutine(AttackTarget());
      co_await id;
      co_await waitSeconds(1);
      continue;
    }
    step("patrol: search", [&] {
      CombatantRegistryComponent->findClosestTarget(object().ref(), attackRangeAmt, factionNum);
    });
    if (attackTime < now()) {
      speedAmt = walkOnPatrol ? walkSpeed : runSpeed;
      // p was read before a new waypoint was picked, so the pass that arrives still heads for the
      // old point. The following pass, a second later, heads for the new one.
      MoveTowards(p);
    }
    co_await waitSeconds(1);
  }
}

// Walks the route back and forth by flipping countBackwards at either end: three waypoints are
// visited as 0, 1, 2, 1, 0, 1. An index outside the route returns an empty reference, which makes
// Patrol hand over to StandWatch.
ObjRef AI::PickNextWaypoint(ObjRef, int32_t n) {
  WaypointRoute* route = waypointGroup.get();
  if (!route) return {};
  const auto& list = route->wayPoints;
  const int32_t count = static_cast<int32_t>(list.size());
  int32_t next;
  if (countBackwards) {
    if (n > 0) {
      next = n - 1;
    } else {
      next = 1;
      countBackwards = false;
    }
  } else if (n < count - 1) {
    next = n + 1;
  } else {
    next = n - 1;
    countBackwards = true;
  }
  if (next < 0 || next >= count) return {};
  return list[static_cast<size_t>(next)];
}

// ---- movement -------------------------------------------------------------------

void AI::reached_at_position() {
  if (Animation* a = AnimationComponent.get()) crossFade(*a, kIdleClip);
}

void AI::MoveTowards(Vec3 position) {
  // Orders given during an attack are dropped, not queued; the calling loops issue them again on
  // later passes. Callers set speedAmt beforehand, because it becomes both the agent's speed and
  // the choice of gait.
  if (!attackFinished) return;
  step("MoveTowards", [&] {
    NavAgent& ag = *agent;
    ag.setDestination(position);
    ag.resume();
    ag.speed = speedAmt;
  });
  SetSpeed(speedAmt);
}

// Heads for where the target is now. Hunters are left out because AttackTarget has already sent
// them towards it in the same pass.
void AI::SearchTarget(Vec3) {
  if (!attackFinished) return;
  if (!target) {
    timeout = 0;
  } else if (!huntPlayer) {
    speedAmt = runSpeed;
    MoveTowards(target->position());
  }
}

// Picks animation and footstep pace, but leaves the agent's own speed to the caller. With
// walkSpeed 1, a speed of 6 runs, 1 walks and 0 stands.
void AI::SetSpeed(float speed) {
  if (speed > walkSpeed) {
    if (useAnimator) {
      if (Animator* an = AnimatorComponent.get()) {
        an->setBool(runFlag_, true);
        an->setBool(walkFlag_, false);
        an->setBool(idleFlag_, false);
      }
    } else if (Animation* a = AnimationComponent.get()) {
      crossFade(*a, kRunClip);
    }
    stepInterval = runStepTime;
  } else if (speed > 0) {
    if (useAnimator) {
      if (Animator* an = AnimatorComponent.get()) {
        an->setBool(walkFlag_, true);
        an->setBool(idleFlag_, false);
        an->setBool(runFlag_, false);
      }
    } else if (Animation* a = AnimationComponent.get()) {
      crossFade(*a, kWalkClip);
    }
    stepInterval = walkStepTime;
  } else {
    if (useAnimator) {
      if (Animator* an = AnimatorComponent.get()) {
        // Shoot calls SetSpeed(0) while attackFinished is false, so this condition keeps the idle
        // flag off during the attack animation.
        an->setBool(idleFlag_, attackFinished && attackTime < now());
        an->setBool(walkFlag_, false);
        an->setBool(runFlag_, false);
      }
    } else if (Animation* a = AnimationComponent.get()) {
      crossFade(*a, kIdleClip);
    }
    // PlayFootSteps plays only for an interval above zero, so -1 silences it.
    stepInterval = -1;
  }
}

void AI::crossFade(Animation& a, int clip, float fade) {
  // The order must match the clip enum, as the same index picks both the name and the cached
  // handle.
  static constexpr const char* kNames[kClipCount] = {"idle", "walk", "run", "shoot"};
  // Handles belong to one Animation component, so a different component id discards them all.
  if (clipsOf_ != a.id()) {
    clipsOf_ = a.id();
    for (ClipHandle& h : clips_) h = {};
  }
  ClipHandle& h = clips_[clip];
  if (!h) h = a.handle(kNames[clip]);
  a.CrossFade(h, fade);
}

Routine AI::PlayFootSteps() {
  for (;;) {
    // With an interval of 0.5 and a last step at 10, the next sound comes after 10.5. The test for
    // an empty list also protects the random index below.
    if (stepInterval > 0 && !footSteps.empty() && now() > static_cast<double>(stepTime) + stepInterval) {
      if (AudioSource* fx = footStepsFx.get()) {
        ClipRef c = footSteps[static_cast<size_t>(random().range(0, static_cast<int>(footSteps.size())))];
        fx->clip = c;
        fx->PlayOneShot(c);
        stepTime = static_cast<float>(now());
      }
    }
    co_await nextFrame();
  }
}

// ---- perception and attack --------------------------------------------------------

bool AI::CanSeeTarget() {
  // Settles which object to look at, then tests range and line of sight to it. A shot heard from
  // the player returns true before either test, leaving targetDistance, targetDirection and
  // sightBlocked as they were.
  const SceneObject* pl = playerTransform.get();
  const Vec3 eye = eyePoint();
  const ObjRef leanObj = player_.leanObj();
  if (factionNum != 1 || playerAttacked) {
    const float stdEye = playerEyeHeight();
    // Without a player the distance stays infinite, so the range test on d below fails.
    float d = INFINITY;
    if (pl) d = distance(eye, pl->position() + pl->up() * stdEye);

    if (!heardPlayer && !huntPlayer && pl && d < listenRange && (target == playerTransform || !target)) {
      if (WeaponState* w = player_.currentWeapon()) {
        WeaponStateComponent = Ref<WeaponState>(w);
        // A shot fired at time 20 can be heard until 22, and only if it was not silent.
        if (static_cast<double>(w->shootStartTime) + 2 > now() && !w->silentShots) {
          target = playerTransform;
          targetEyeHeight = stdEye;
          timeout = static_cast<float>(now() + 6);
          heardPlayer = true;
          return true;
        }
      }
    }
    // These four checks run in order and each overwrites the target, so when several flags are set
    // the last one wins.
    if (huntPlayer) {
      target = playerTransform;
      targetEyeHeight = stdEye;
    }
    if (huntBaracade) {
      target = baracadeTransform;
      targetEyeHeight = stdEye;
    }
    if (huntDoggyDowned) {
      target = downedDoggy;
      targetEyeHeight = stdEye;
    }
    if (huntControllableWolf) {
      target = wolfControlable;
      targetEyeHeight = stdEye;
    }
    if (d < attackRangeAmt) {
      const float lean = std::fabs(player_.leanAmt());
      // At distance 5 with a lean of 0.4 the aim moves to the lean object, whose position is used
      // as it is, hence the eye height of 0. It returns to the player once the lean falls below
      // 0.1 or the distance below 2.
      if (d > 2 && lean > 0.1f && target == playerTransform && leanObj) {
        targetEyeHeight = 0;
        target = leanObj;
      }
      if ((d < 2 || lean < 0.1f) && leanObj && target == leanObj) {
        target = playerTransform;
        targetEyeHeight = stdEye;
      }
    }
  }

  if (!target) return false;

  const Vec3 aim = aimPoint();
  const Vec3 toAim = aim - eye;
  targetDistance = toAim.length();
  targetDirection = toAim.normalized();
  if (targetDistance > attackRangeAmt) {
    sightBlocked = true;
    return false;
  }

  const bool atPlayer = target == playerTransform;
  const bool atLean = leanObj && target == leanObj;
  const float capsuleRadius = capsule ? capsule->radius : 0.0f;
  // For a capsule radius of 0.5 the cast is 0.25 wide towards the player and 0.005 towards the
  // lean object. Other targets get a radius of zero.
  const float castRadius = atPlayer ? 0.5f * capsuleRadius : atLean ? 0.01f * capsuleRadius : 0.0f;
  sightBlocked = false;
  targetCol = target->getComponent<Collider>();

  const Collider* own = capsule.get();
  const Collider* tcol = targetCol.get();
  const bool friendly = factionNum == 1 && !playerAttacked;
  const Collider* playerBody = friendly ? player_.capsule() : nullptr;
  const Collider* playerLean = friendly ? player_.leanCol() : nullptr;
  // Any hit on the way that is neither the target nor this character blocks
  // the sight; for a friendly NPC so does the player's body or lean collider.
  // The nearest blocking hit is all the check needs.
  auto blocks = [&](const Collider& c) {
    if (friendly && (&c == playerBody || &c == playerLean)) return true;
    return &c != tcol && &c != own;
  };
  hits.clear();
  RaycastHit blocker;
  // Any blocking hit answers it as well: the cast ends at the first it meets.
  if (physics().castAny(eye, castRadius, targetDirection, targetDistance, searchMask, false, blocks, &blocker)) {
    hits.push_back(blocker);
    sightBlocked = true;
    return false;
  }
  // Set only on a clear view, so it keeps its last value while sight is blocked. AttackTarget and
  // RotateTowards read it to follow the lean object.
  pursueTarget = atLean;
  return true;
}

Routine AI::AttackTarget() {
  for (;;) {
    if (!target) {
      if (!huntPlayer) {
        timeout = 0;
        // The watch and patrol loops start this routine whenever heardPlayer is set, so leaving it
        // set would start a targetless attack again on every pass.
        heardPlayer = false;
      }
      co_return;
    }
    // The guarded lambda can neither end nor suspend this coroutine itself. It records done and
    // shot, and the loop acts on them afterwards.
    bool done = false;
    RoutineId shot;
    // A step may search twice (heard, then seen). Nothing between the two
    // moves anything, so a second search for the same target where it stood
    // would set the same path and clip again: it is not repeated.
    bool searched = false;
    ObjectId searchedId;
    Vec3 searchedAt;
    auto search = [&] {
      const SceneObject* t = target.get();
      if (searched && t && t->id() == searchedId && sameBits(t->position(), searchedAt)) {
        speedAmt = runSpeed;
        return;
      }
      // These are the conditions under which SearchTarget really moves the agent, so a search that
      // had no effect is not remembered as done.
      if (t && attackFinished && !huntPlayer && agent) {
        searched = true;
        searchedId = t->id();
        searchedAt = t->position();
      }
      SearchTarget(lastVisibleTargetPosition);
    };
    step("attack step", [&] {
      if (huntPlayer) {
        speedAmt = runSpeed;
        MoveTowards(target->position());
      }
      const float d = distance(object().position(), target->position());
      if (!huntPlayer && d > attackRangeAmt) {
        target = {};
        speedAmt = walkSpeed;
        done = true;
        return;
      }
      // CanSeeTarget has not run yet in this pass, so pursueTarget still holds the result of an
      // earlier check.
      lastVisibleTargetPosition = pursueTarget && player_.leanObj() ? player_.leanObj()->position() : aimPoint();
      if (!huntPlayer && heardPlayer && target == playerTransform && d > shootRange) {
        speedAmt = runSpeed;
        search();
      }
      if (CanSeeTarget()) {
        timeout = static_cast<float>(now() + 6);
        if (d > shootRange) {
          if (!huntPlayer) search();
        } else {
          // turning stays set until RotateTowards finishes, which keeps a second turn from running
          // beside it.
          if (!turning) startRoutine(RotateTowards(lastVisibleTargetPosition));
          speedAmt = 0;
          SetSpeed(0);
          if (NavAgent* ag = agent.get()) ag->speed = 0;
        }
        // Undoes the zero above for later move orders. The agent itself stays at speed 0 until
        // MoveTowards writes to it.
        speedAmt = runSpeed;
        Vec3 flat = lastVisibleTargetPosition - eyePoint();
        // Dropping the height difference lets a target above or below count as faced. With a
        // shootAngle of 3, being 2 off allows the attack and 5 off waits for the turn.
        flat.y = 0;
        const float a = angleBetween(object().forward(), flat);
        if (d < shootRange && a < shootAngle) {
          // The buffalo takes the other branch and just stands still in range; Shoot is not
          // started for it here.
          if (attackFinished && !isBuffalo()) {
            shot = startRoutine(Shoot());
          } else {
            speedAmt = 0;
            SetSpeed(0);
            if (NavAgent* ag = agent.get()) ag->stop();
          }
        }
      } else if (!huntPlayer && attackFinished) {
        // Each sighting sets timeout six seconds ahead. A target last seen at time 30 is chased
        // until 36, then forgotten, and the routine ends.
        if (timeout > now()) {
          speedAmt = runSpeed;
          // The step's search already ran at this speed.
          if (!searched) SetSpeed(runSpeed);
          search();
        } else {
          heardPlayer = false;
          speedAmt = 0;
          SetSpeed(0);
          if (NavAgent* ag = agent.get()) ag->stop();
          target = {};
          targetCol = {};
          done = true;
        }
      }
    });
    if (done) co_return;
    // No further pass runs until Shoot has finished, so attacks from this loop cannot overlap.
    if (shot) co_await shot;
    co_await nextPhysicsStep();
  }
}

Routine AI::Shoot() {
  // From here until the last line MoveTowards and SearchTarget do nothing. If the routine is
  // stopped in between, the flag stays false and move orders go on being ignored.
  attackFinished = false;
  step("attack animation", [&] {
    if (useAnimator)
      AnimatorComponent->crossFade("Attack", 0.1f, -1, 0);
    else
      crossFade(*AnimationComponent, kShootClip, 0.3f);
  });
  speedAmt = 0;
  SetSpeed(0);
  if (NavAgent* ag = agent.get()) ag->stop();
  co_await waitSeconds(NPC_zombie ? 0.0 : static_cast<double>(delayShootTime));
  step("NPC gun", [&] { NpcGunComponent->fire(); });
  attackTime = static_cast<float>(now() + 2);
  const float r = random().range(shotDuration, shotDuration + 0.75f);
  double wait;
  // With a delay of 0.35 and r at 0.5, an Animator character waits 0.85 seconds, and one with a
  // 1.2-second shoot clip waits 2.05. Only the Animator path drops the wait for NPC_zombie.
  if (useAnimator) {
    wait = NPC_zombie ? 0.0 : static_cast<double>(delayShootTime + r);
  } else {
    const Animation* a = AnimationComponent.get();
    wait = static_cast<double>((a ? a->length("shoot") : 0.0f) + delayShootTime + r);
  }
  co_await waitSeconds(wait);
  attackFinished = true;
}

Routine AI::RotateTowards(Vec3 position) {
  const double startTime = now();
  SetSpeed(0);
  if (NavAgent* ag = agent.get()) ag->stop();
  // Runs its full four seconds even once the character faces its target, so that it keeps
  // following one that moves.
  while (startTime + 4.0 > now()) {
    turning = true;
    Vec3 aim;
    if (pursueTarget && player_.leanObj()) {
      position = player_.leanObj()->position();
      aim = lastVisibleTargetPosition;
    } else if (target) {
      aim = aimPoint();
      lastVisibleTargetPosition = aim;
    } else {
      aim = position;
      lastVisibleTargetPosition = aim;
    }
    SceneObject& me = object();
    Vec3 dir = aim - me.position();
    dir.y = 0;
    // A target straight above or below leaves no horizontal direction to face, so the rotation is
    // left alone.
    if (dir.sqrLength() > 0) {
      const Quat from = me.rotation();
      // The share of the remaining angle covered in this frame: a rotationSpeed of 5 and a frame
      // of 0.02 seconds give 0.4.
      const float t = rotationSpeed * engine().deltaTime() * 4;
      if (me.parentPtr()) {
        me.setRotation(slerp(from, Quat::lookRotation(dir), t));
        me.setYaw(me.yaw());
      } else {
        // A root object holds the rotation it is given (normalized), so the
        // upright turn follows from the step itself; a turn that has settled
        // repeats the same step, which is kept.
        // What it then holds is kept too: a turn that already holds it (as
        // every other turn of the same frame does) need not set it again.
        if (!turn_.valid || !sameBits(turn_.from, from) || !sameBits(turn_.dir, dir) || !sameBits(turn_.t, t)) {
          const Quat q = slerp(from, Quat::lookRotation(dir), t).normalized();
          turn_ = {true, from, dir, t, Quat::yawRotation(q.yaw()), {}};
          me.setRotation(turn_.to);
          turn_.held = me.rotation();
        } else if (!sameBits(turn_.held, from)) {
          // Reached when the inputs repeat but the object does not yet hold the result. Once the
          // two agree, nothing is written.
          me.setRotation(turn_.to);
        }
      }
    }
    co_await nextFrame();
  }
  // Lets AttackTarget start another turn. The agent stopped above stays stopped until MoveTowards
  // resumes it.
  turning = false;
}

}  // namespace dw
