// Scripted zombie encounters of the campaign: a zombie that turns on the
// player walking away from it, a zombie the player examines and that dies, a
// buffalo let loose where the zombie was, the ambush that ends the
// controllable-wolf level, the wolf's body that the player picks up, and a
// character that waits at a follow point near the player.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class LevelComplete_Mechs;
class Objective_levels;
class WaypointRoute;

// The player leaving its trigger makes the zombie a hunter and holds the
// player's camera on it for 3 s; every exit starts this again.
class PlayerCollided_DetectedZombie : public Component {
 public:
  ObjRef fpsPlayerCamera;
  ObjRef zombie;
  bool startLookingAt = false;

  static void reflect(TypeBuilder<PlayerCollided_DetectedZombie>& b);

  void update() override;
  void onTriggerExit(Collider& other) override;

  Routine delayedLookAt();

 private:
  RoutineId hold_;
};

// On the zombie itself: within 4 m its button shows; pressed, the zombie
// stops on its path, plays "crazy", dies, and level 6's goal opens.
class InteractWith_Zombie : public Component {
 public:
  ObjRef fpsPlayer;
  ObjRef interactButton;
  float totalDistance = 0;
  bool interacted = false;
  bool disable = false;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<Objective_levels> objL;

  static void reflect(TypeBuilder<InteractWith_Zombie>& b);

  void start() override;
  void update() override;

  void interactwithZombie_Button_Mechs();
  Routine delayedAnimation_Initailize();
};

// Where the examined zombie was: within 4 m a copy of the buffalo appears at
// the spawn area and the buffalo itself is sent along its route.
class InteractWith_ZombieGone : public Component {
 public:
  ObjRef fpsPlayer;
  ObjRef changeWeapon;
  ObjRef FpsCamera;
  ObjRef buffaloToSpawn;
  ObjRef spawnArea;
  ObjRef canvasObject;
  float totalDistance = 0;
  bool inCoroutine = false;
  Ref<WaypointRoute> wp5;
  Ref<Objective_levels> objL;

  static void reflect(TypeBuilder<InteractWith_ZombieGone>& b);

  void start() override;
  void update() override;

  Routine delayedFind();
  Routine delayedSpawn_Buffalo();
};

// The controllable wolf entering the trigger: the zombies hunt it, a fade,
// and the level ends through the goal marker's ambush ending.
class ZombieTrigger_FadeEffect : public Component {
 public:
  ObjRef fadeInEffect;
  ObjRef lookingAt_Target;
  ObjRef dogCamera;
  ObjRef zombieParent;
  bool once = false;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<LevelComplete_Mechs> lcms;

  static void reflect(TypeBuilder<ZombieTrigger_FadeEffect>& b);

  void onTriggerEnter(Collider& other) override;

  Routine deleyedFade_Effect();
};

// The wolf's body (its child 7 carries the mesh): within 5 m its pick-up
// button shows; picked up, the player carries it 6 s and the burial ground
// appears.
class ZombieRagdoll_Closer : public Component {
 public:
  ObjRef fpsPlayer;
  ObjRef wolfPickUp;
  ObjRef interactWolfPickUp_Button;
  ObjRef burialGround;
  ObjRef paws;
  float totalDistance = 0;
  bool once = false;
  Ref<Gameplay_Script_Handler> gsh;

  static void reflect(TypeBuilder<ZombieRagdoll_Closer>& b);

  void update() override;

  void wolfPickUp_button_interacted();
  Routine delayedReaction();

 private:
  bool picked_ = false;
};

// A character that goes to its follow point, walking while the player is
// within 10 m and running beyond, and waits there while the player is inside
// its trigger.
class Keep_Following_Player_Now : public Component {
 public:
  ObjRef location_to_follow;
  ObjRef Player_Position;
  bool in_position = false;

  static void reflect(TypeBuilder<Keep_Following_Player_Now>& b);

  void update() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerStay(Collider& other) override;
  void onTriggerExit(Collider& other) override;
};

// Marks a patrolling horde; no behaviour of its own.
class Petrolling_Zombie_Horde : public Component {
 public:
  static void reflect(TypeBuilder<Petrolling_Zombie_Horde>&) {}
};

}  // namespace dw
