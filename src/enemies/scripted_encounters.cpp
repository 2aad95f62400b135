/*
 * Runs short story scenes set off by the player or the wolf coming near. In the usual pattern
 * update or a trigger notices the approach, a flag stops it from starting twice, and a timed
 * routine plays the scene in guarded steps between waits. The scenes meet in the gameplay handler,
 * for buttons and sounds, and in the objective list, which several of them advance. The follower
 * at the end is different: it steers continuously, and its flag goes on and off with contact.
 */
#include "enemies/scripted_encounters.h"

#include "campaign/level_complete_mechs.h"
#include "campaign/level_mech_handler_script.h"
#include "campaign/objective_step.h"
#include "enemies/ai.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/kit/path_follower.h"
#include "platform/kit/waypoint_route.h"
#include "platform/physics.h"
#include "platform/screen_marker.h"

namespace dw {

namespace {

template <class F>
void step(const char* what, F&& fn) {
  engine().guarded(what, fn);
}

// Tests the topmost object, so a collider on any child of the player or the wolf counts as well.
bool rootTagged(const Collider& c, std::string_view tag) { return c.object().root()->compareTag(tag); }

// The distance between two objects into `out`; false when one is missing.
bool measure(const ObjRef& a, const SceneObject& b, float& out) {
  return engine().guarded("distance", [&] { out = distance(a->position(), b.position()); });
}

void hideObjectiveCanvas(const ObjRef& canvas) {
  // Only the first child is hidden; the canvas itself stays active.
  step("Canvas_Objective", [&] { canvas->child(0)->setActive(false); });
}

}  // namespace

// ---- PlayerCollided_DetectedZombie

void PlayerCollided_DetectedZombie::reflect(TypeBuilder<PlayerCollided_DetectedZombie>& b) {
  using T = PlayerCollided_DetectedZombie;
  DW_FIELD(b, T, fpsPlayerCamera);
  DW_FIELD(b, T, zombie);
  DW_FIELD(b, T, startLookingAt);
}
DW_REGISTER(PlayerCollided_DetectedZombie);

void PlayerCollided_DetectedZombie::update() {
  // Repeated each frame, so the camera keeps following the zombie while it moves.
  if (startLookingAt) step("camera hold", [&] { fpsPlayerCamera->lookAt(zombie->position()); });
}

void PlayerCollided_DetectedZombie::onTriggerExit(Collider& other) {
  // Here the collider's own object must carry the tag, not its root.
  if (!other.object().compareTag("Player")) return;
  // A new exit starts the hold over: the earlier one must not end it early.
  stopRoutine(hold_);
  // The handle is kept so that the next exit can stop this run. With exits at 0 s and 2 s, the
  // first run would otherwise end the hold at 3 s instead of 5 s.
  hold_ = startRoutine(delayedLookAt());
}

Routine PlayerCollided_DetectedZombie::delayedLookAt() {
  startLookingAt = true;
  step("zombie", [&] {
    AI& ai = *zombie->getComponent<AI>();
    // The AI is off while its values change, so the whole set is in place when it is switched on
    // again. These values stay after the camera hold ends.
    ai.setEnabled(false);
    ai.shootRange = 2;
    ai.attackRange = 30;
    ai.listenRange = 30;
    ai.runSpeed = 1.5f;
    ai.walkSpeed = 0.5f;
    ai.huntPlayer = true;
    ai.setEnabled(true);
  });
  co_await waitSeconds(3);
  startLookingAt = false;
}

// ---- InteractWith_Zombie

void InteractWith_Zombie::reflect(TypeBuilder<InteractWith_Zombie>& b) {
  using T = InteractWith_Zombie;
  DW_FIELD(b, T, fpsPlayer);
  DW_FIELD(b, T, interactButton);
  DW_FIELD(b, T, totalDistance);
  DW_FIELD(b, T, interacted);
  DW_FIELD(b, T, disable);
  DW_FIELD(b, T, gsh);
  DW_FIELD(b, T, objL);
  DW_OP(b, T, interactwithZombie_Button_Mechs);
}
DW_REGISTER(InteractWith_Zombie);

void InteractWith_Zombie::start() {
  step("objL", [&] { objL = gsh->objL; });
}

void InteractWith_Zombie::update() {
  // Without a distance nothing happens this frame, which also keeps the lookAt below from using a
  // missing player.
  if (!measure(fpsPlayer, object(), totalDistance)) return;
  // There are three phases: before the talk the button appears within 4 units, during it the
  // zombie keeps facing the player, and once disable is set neither happens.
  if (interacted)
    object().lookAt(fpsPlayer->position());
  else if (totalDistance < 4 && !disable)
    step("interactButton", [&] { interactButton->setActive(true); });
}

void InteractWith_Zombie::interactwithZombie_Button_Mechs() {
  // Ignores a second press during the scene and any press after it.
  if (interacted || disable) return;
  interacted = true;
  step("hide buttons", [&] { gsh->hide_all_game_play_buttons(); });
  step("zombieScream", [&] { gsh->zombieScream->Play(); });
  step("interactButton", [&] { interactButton->setActive(false); });
  // Path movement stops first, so the zombie stays in place while the scene plays.
  step("path", [&] { getComponent<PathFollower>()->stop(); });
  hideObjectiveCanvas(engine().find("Canvas_Objective"));
  startRoutine(delayedAnimation_Initailize());
}

Routine InteractWith_Zombie::delayedAnimation_Initailize() {
  // Stays 0 if the clip cannot be played or measured, and the scene then goes on without that
  // pause.
  float crazy = 0;
  step("crazy", [&] {
    Animation& anim = *getComponent<Animation>();
    anim.Play("crazy");
    crazy = anim.length("crazy");
  });
  co_await waitSeconds(crazy);
  // Clearing interacted stops the turning towards the player before "die" plays. disable follows
  // with no wait between, so update does not see both flags false and offer the button again.
  interacted = false;
  disable = true;
  step("die", [&] { getComponent<Animation>()->Play("die"); });
  step("show buttons", [&] { gsh->show_all_game_play_buttons(); });
  advanceObjective(objL);
  step("zombieDied", [&] { gsh->zombieDied->Play(); });
  step("return_back_cave", [&] { gsh->return_back_cave(5); });
  step("thatDoesNotSeem", [&] { gsh->thatDoesNotSeem->Play(); });
}

// ---- InteractWith_ZombieGone

void InteractWith_ZombieGone::reflect(TypeBuilder<InteractWith_ZombieGone>& b) {
  using T = InteractWith_ZombieGone;
  DW_FIELD(b, T, fpsPlayer);
  DW_FIELD(b, T, changeWeapon);
  DW_FIELD(b, T, FpsCamera);
  DW_FIELD(b, T, buffaloToSpawn);
  DW_FIELD(b, T, spawnArea);
  DW_FIELD(b, T, canvasObject);
  DW_FIELD(b, T, totalDistance);
  DW_FIELD(b, T, inCoroutine);
  DW_FIELD(b, T, wp5);
  DW_FIELD(b, T, objL);
}
DW_REGISTER(InteractWith_ZombieGone);

void InteractWith_ZombieGone::start() { startRoutine(delayedFind()); }

Routine InteractWith_ZombieGone::delayedFind() {
  // The canvas is looked up 2 s after the start; until then canvasObject holds whatever the scene
  // gave it.
  co_await waitSeconds(2);
  canvasObject = engine().find("Canvas_Objective");
}

void InteractWith_ZombieGone::update() {
  // The distance is measured first, so the comparison uses this frame's value.
  if (measure(fpsPlayer, object(), totalDistance) && totalDistance < 4 && !inCoroutine)
    startRoutine(delayedSpawn_Buffalo());
}

// The copy keeps the buffalo's scene settings; the route, the camera turn and
// the restart are for the buffalo itself.
Routine InteractWith_ZombieGone::delayedSpawn_Buffalo() {
  // Not cleared afterwards, so the scene plays once. The copy appears at once, the camera turns at
  // 2 s, and the AI restart and the objective follow at 3 s.
  inCoroutine = true;
  hideObjectiveCanvas(canvasObject);
  step("buffalo copy", [&] {
    engine().instantiate(buffaloToSpawn, spawnArea->position(), spawnArea->rotation());
  });
  co_await waitSeconds(2);
  // The route is assigned before the AI goes off and on again, so the restart already has wp5.
  step("route", [&] { buffaloToSpawn->getComponent<AI>()->waypointGroup = wp5; });
  // A single turn: the camera is aimed where the buffalo stands now and does not follow it.
  step("look at buffalo", [&] { FpsCamera->lookAt(buffaloToSpawn->position()); });
  step("buffalo off", [&] { buffaloToSpawn->getComponent<AI>()->setEnabled(false); });
  co_await waitSeconds(1);
  step("buffalo on", [&] { buffaloToSpawn->getComponent<AI>()->setEnabled(true); });
  step("change_weapon", [&] {
    // Reached through the handler's static gsh, not through a reference of this component.
    Gameplay_Script_Handler::gsh->change_weapon->getComponent<Animator>()->setEnabled(true);
  });
  advanceObjective(objL);
}

// ---- ZombieTrigger_FadeEffect

void ZombieTrigger_FadeEffect::reflect(TypeBuilder<ZombieTrigger_FadeEffect>& b) {
  using T = ZombieTrigger_FadeEffect;
  DW_FIELD(b, T, fadeInEffect);
  DW_FIELD(b, T, lookingAt_Target);
  DW_FIELD(b, T, dogCamera);
  DW_FIELD(b, T, zombieParent);
  DW_FIELD(b, T, once);
  DW_FIELD(b, T, gsh);
  DW_FIELD(b, T, lcms);
}
DW_REGISTER(ZombieTrigger_FadeEffect);

void ZombieTrigger_FadeEffect::onTriggerEnter(Collider& other) {
  // Only the wolf sets this off; the player walking in does not.
  if (once || !rootTagged(other, "Controllable Wolf")) return;
  once = true;
  startRoutine(deleyedFade_Effect());
}

Routine ZombieTrigger_FadeEffect::deleyedFade_Effect() {
  step("look at target", [&] { dogCamera->lookAt(lookingAt_Target->position()); });
  step("zombies", [&] {
    // Goes through direct children only and passes over those without an AI.
    for (SceneObject* z : zombieParent->children()) {
      AI* ai = z->component<AI>();
      if (!ai) continue;
      ai->huntControllableWolf = true;
      ai->listenRange = 30;
      ai->attackRange = 30;
      ai->walkSpeed = 1.5f;
      ai->runSpeed = 2.5f;
    }
  });
  // The zombies get 4 s to close in before the fade, and the ending comes 2 s later, 6 s after the
  // trigger.
  co_await waitSeconds(4);
  step("fadeInEffect", [&] { fadeInEffect->setActive(true); });
  co_await waitSeconds(2);
  step("ambush ending", [&] { lcms->levelComplete_Ambush(); });
  // Zombies and wolf are switched off while the fade object is still active; it goes off last.
  step("zombieParent", [&] { zombieParent->setActive(false); });
  step("wolf", [&] { gsh->lmhs->wolf->setActive(false); });
  step("fadeInEffect", [&] { fadeInEffect->setActive(false); });
}

// ---- ZombieRagdoll_Closer

void ZombieRagdoll_Closer::reflect(TypeBuilder<ZombieRagdoll_Closer>& b) {
  using T = ZombieRagdoll_Closer;
  DW_FIELD(b, T, fpsPlayer);
  DW_FIELD(b, T, wolfPickUp);
  DW_FIELD(b, T, interactWolfPickUp_Button);
  DW_FIELD(b, T, burialGround);
  DW_FIELD(b, T, paws);
  DW_FIELD(b, T, totalDistance);
  DW_FIELD(b, T, once);
  DW_FIELD(b, T, gsh);
  DW_OP(b, T, wolfPickUp_button_interacted);
}
DW_REGISTER(ZombieRagdoll_Closer);

void ZombieRagdoll_Closer::update() {
  // The distance is refreshed before it is compared. The button is offered the first time the
  // player comes within 5 units, and once prevents a second offer.
  if (!measure(fpsPlayer, object(), totalDistance) || totalDistance >= 5 || once) return;
  once = true;
  step("objective", [&] { advanceObjective(gsh->objL); });
  step("interactWolfPickUp_Button", [&] { interactWolfPickUp_Button->setActive(true); });
}

void ZombieRagdoll_Closer::wolfPickUp_button_interacted() {
  // Separate from once: that flag guards the offer, this one the press.
  if (picked_) return;
  picked_ = true;
  startRoutine(delayedReaction());
}

Routine ZombieRagdoll_Closer::delayedReaction() {
  step("hide buttons", [&] { gsh->hide_all_game_play_buttons(); });
  step("interactWolfPickUp_Button", [&] { interactWolfPickUp_Button->setActive(false); });
  // Hides only the mesh, because this object still has the rest of the routine to run. The mesh is
  // found by position, so child 7 must remain the one with the SkinnedMeshRenderer.
  step("body mesh", [&] { object().child(7)->getComponent<SkinnedMeshRenderer>()->setEnabled(false); });
  step("wolfPickUp", [&] { wolfPickUp->setActive(true); });
  co_await waitSeconds(6);
  step("wolfPickUp", [&] { wolfPickUp->setActive(false); });
  step("show buttons", [&] { gsh->show_all_game_play_buttons(); });
  step("burialGround", [&] { burialGround->setActive(true); });
  step("paws", [&] { paws->setActive(false); });
  // The second advance of this encounter: the first came when the body was found, this one after
  // the pick-up has played for 6 s.
  step("objective", [&] { advanceObjective(gsh->objL); });
  // Comes last, when everything this component had to switch is done.
  gameObject()->setActive(false);
}

// ---- Keep_Following_Player_Now

void Keep_Following_Player_Now::reflect(TypeBuilder<Keep_Following_Player_Now>& b) {
  using T = Keep_Following_Player_Now;
  DW_FIELD(b, T, location_to_follow);
  DW_FIELD(b, T, Player_Position);
  DW_FIELD(b, T, in_position);
}
DW_REGISTER(Keep_Following_Player_Now);

void Keep_Following_Player_Now::update() {
  if (in_position || !location_to_follow) return;
  float d = 0;
  // At exactly 10 units no new order is given for this frame.
  if (!measure(Player_Position, object(), d) || d == 10) return;
  step("follow", [&] {
    AI& ai = *getComponent<AI>();
    // The distance to the player sets only the pace, while the goal is location_to_follow. At 6
    // units the character walks, at 14 it runs.
    ai.speedAmt = d < 10 ? ai.walkSpeed : ai.runSpeed;
    ai.MoveTowards(location_to_follow->position());
  });
}

// First contact is handled like continued contact, so the character stops without waiting for a
// stay event.
void Keep_Following_Player_Now::onTriggerEnter(Collider& other) { onTriggerStay(other); }

void Keep_Following_Player_Now::onTriggerStay(Collider& other) {
  if (!rootTagged(other, "Player")) return;
  // Set again on every stay event, so if one of the player's colliders leaves while another still
  // touches, the character goes back to waiting.
  in_position = true;
  step("reached", [&] { getComponent<AI>()->reached_at_position(); });
}

void Keep_Following_Player_Now::onTriggerExit(Collider& other) {
  // Once cleared, the next update takes up the following again.
  if (rootTagged(other, "Player")) in_position = false;
}

DW_REGISTER(Petrolling_Zombie_Horde);

}  // namespace dw
