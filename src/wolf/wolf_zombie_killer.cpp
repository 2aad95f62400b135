/*
 * Runs a zombie as a cycle of chase, contact and delayed result. The update steers it and checks
 * the bite count, while trigger stays start a bite or blow routine whose end applies the result
 * and reopens contact through onceStay. The wolf's attack flag is copied in update, so the contact
 * handler chooses between bite and blow from the latest copy. Death and the level steps also run
 * from update, once the counter has reached 2. For level 25 the kill count is kept on gsh, where
 * the zombies share it.
 */
#include "wolf/wolf_zombie_killer.h"

#include "campaign/objective_levels.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/animation.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "wolf/wolf_health_system.h"
#include "wolf/wolf_mech_controls.h"

namespace dw {

namespace {
using Z = Wolf_ZombieKiller;
// Indexed with tempRange - 1, so the draw of 1 to 3 must match the number of clips.
constexpr const char* kHitClips[] = {"Hit Right", "Hit Left", "Hit Front"};

// The tag is looked up on the root, so a collider on a child of the wolf counts as the wolf too.
bool isWolf(const Collider& c) {
  const SceneObject* root = c.object().root().get();
  return root && root->compareTag("Controllable Wolf");
}
}  // namespace

void Wolf_ZombieKiller::reflect(TypeBuilder<Z>& b) {
  DW_FIELD(b, Z, Kill_Object);
  DW_FIELD(b, Z, agent);
  DW_FIELD(b, Z, zombie_attacking);
  DW_FIELD(b, Z, onceStay);
  DW_FIELD(b, Z, applyingDamage);
  DW_FIELD(b, Z, player_attacking);
  DW_FIELD(b, Z, onceCallRTC);
  DW_FIELD(b, Z, onceLevelCompleteRTC);
  DW_FIELD(b, Z, tempRange);
  DW_FIELD(b, Z, wolfAttackCounter);
  DW_FIELD(b, Z, anim);
  DW_FIELD(b, Z, wolf);
  DW_FIELD(b, Z, gsh);
  DW_FIELD(b, Z, objL);
}
DW_REGISTER(Wolf_ZombieKiller);

// Without a handler the level is 0, which matches none of the level branches in update.
int Wolf_ZombieKiller::level() const { return gsh ? gsh->selectedLevel_Prefs : 0; }

void Wolf_ZombieKiller::start() {
  step("objL", [&] { objL = gsh->objL; });
  agent = getComponent<NavAgent>();
  anim = getComponent<Animation>();
  if (Animation* a = anim.get()) a->Play("run");
}

void Wolf_ZombieKiller::update() {
  step("wolf", [&] { player_attacking = wolf->getComponent<Wolf_Mech_Controls>()->attackButton; });
  // The destination is renewed every frame because the wolf moves. The resume undoes the stop made
  // by a blow, once onTriggerExit has cleared zombie_attacking.
  if (!zombie_attacking && !onceCallRTC) {
    step("chase", [&] {
      agent->setDestination(Kill_Object->position());
      agent->resume();
    });
  }
  const int L = level();
  // The counter stays at 2 after death, so the flag set by die() is what keeps this block from
  // running again.
  if (wolfAttackCounter == 2 && !onceCallRTC) {
    if (L == 17 || L == 35) {
      die();
      // The argument is the level number minus one: 16 for level 17, 34 for 35, and 24 for level
      // 25 below.
      step("return_back_cave", [&] { gsh->return_back_cave(L == 17 ? 16 : 34); });
      advance(false);
    } else if (L == 25) {
      die();
      step("zombiesKilled", [&] { gsh->zombiesKilled += 1; });
    }
  }
  // A kill that brings the count to 2 in the block above passes this test in the same update call.
  if (L == 25 && !onceLevelCompleteRTC && gsh && gsh->zombiesKilled == 2) {
    // One completion for the level: every wolf-fighting zombie is marked, so
    // a second live one does not arm the trigger and advance the list again.
    for (const Ref<Z>& z : engine().findObjectsOfType<Z>())
      if (Z* k = z.get()) k->onceLevelCompleteRTC = true;
    onceLevelCompleteRTC = true;
    step("return_back_cave", [&] { gsh->return_back_cave(24); });
    advance(true);
  }
}

void Wolf_ZombieKiller::die() {
  onceCallRTC = true;
  if (Animation* a = anim.get()) a->Play("die");
  if (NavAgent* a = agent.get()) a->stop();
}

// The pop-up and the arrow come in either order, but both follow the raised objective number.
void Wolf_ZombieKiller::advance(bool popUpFirst) {
  step("objective", [&] {
    Objective_levels& o = *objL;
    o.changeObjective();
    o.currentObjective_Number += 1;
    if (popUpFirst) {
      o.objectivePopUp();
      o.changeWolf_ObjectiveArrow();
    } else {
      o.changeWolf_ObjectiveArrow();
      o.objectivePopUp();
    }
  });
}

void Wolf_ZombieKiller::onTriggerStay(Collider& other) {
  if (onceStay || !isWolf(other)) return;
  if (player_attacking) {
    if (NavAgent* a = agent.get()) a->stop();
    startRoutine(wolf_hasAttackWaiting());
  } else if (!onceCallRTC) {
    zombie_attacking = true;
    onceStay = true;
    startRoutine(applyDamage_Character(other.object().root()));
  }
}

void Wolf_ZombieKiller::onTriggerExit(Collider& other) {
  if (isWolf(other)) zombie_attacking = false;
}

// The wolf's attack lasts 1 s and contact stays closed for 2 s, so one attack gives one bite and
// the second bite needs a new attack.
Routine Wolf_ZombieKiller::wolf_hasAttackWaiting() {
  onceStay = true;
  co_await waitSeconds(2);
  wolfAttackCounter += 1;
  onceStay = false;
}

Routine Wolf_ZombieKiller::applyDamage_Character(ObjRef wolfRoot) {
  if (NavAgent* a = agent.get()) a->stop();
  tempRange = random().range(1, 4);
  if (!applyingDamage) {
    applyingDamage = true;
    if (Animation* a = anim.get()) {
      a->setSpeed("shoot", 1.5f);
      a->Play("shoot");
    }
    co_await waitSeconds(0.5f);
    step("wolf hit", [&] { wolfRoot->getComponent<Animation>()->Play(kHitClips[tempRange - 1]); });
  }
  const Animation* a = anim.get();
  // The wait uses the clip's nominal length although it plays at 1.5 times speed. A clip of 1.5 s
  // is over after 1 s, yet the damage comes at 0.5 + 1.5 = 2 s.
  co_await waitSeconds(a ? a->length("shoot") : 0.0f);
  applyingDamage = false;
  step("wolf health", [&] { wolfRoot->getComponent<WolfHealth_System>()->applyDamage(5); });
  onceStay = false;
}

}  // namespace dw
