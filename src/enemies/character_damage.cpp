/*
 * Carries a character from its first wound to its replacement by a dead body. ApplyDamage stores
 * the attack's direction and origin and, at zero hit points, sends the message "Die"; onDieMessage
 * lets one such message through and starts the Die routine. Die counts the kill, waits, swaps in
 * the body and pushes it with the stored attack data. levelChecks then compares the level and the
 * kill count with a table to advance the objective.
 */
#include "enemies/character_damage.h"

#include <algorithm>

#include "campaign/objective_levels.h"
#include "enemies/ai.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/audio.h"
#include "platform/kit/body_remover.h"
#include "platform/kit/combatant_registry.h"
#include "platform/kit/combatant_spawner.h"
#include "platform/physics.h"
#include "platform/prefs.h"

namespace dw {

namespace {

using CD = CharacterDamage;

// The levels whose kill counter counts every character's death.
constexpr int32_t kCountingLevels[] = {19, 21, 24, 26, 29, 28, 8, 11, 12, 33};

// A positioned one-shot sound on a temporary object "TempAudio" that lives
// as long as the clip.
void playClipAt(ClipRef clip, Vec3 pos, float volume) {
  // The sound gets its own object because the character may be destroyed before the clip ends. An
  // empty clip gives a lifetime of 0.
  Engine& e = engine();
  ObjRef tmp = e.createObject("TempAudio");
  tmp->setPosition(pos);
  auto src = tmp->addComponent<AudioSource>();
  src->clip = clip;
  src->volume = volume;
  src->spatialBlend = 1;
  src->pitch = 1;
  src->Play();
  e.destroy(tmp, clip ? clip->length : 0.0);
}

}  // namespace

void CharacterDamage::reflect(TypeBuilder<CD>& b) {
  DW_FIELD(b, CD, AIComponent);
  DW_FIELD(b, CD, BodyRemoverComponent);
  DW_FIELD(b, CD, hitPoints);
  DW_FIELD(b, CD, initialHitPoints);
  DW_FIELD(b, CD, deadReplacement);
  DW_FIELD(b, CD, dieSound);
  DW_FIELD(b, CD, notParent);
  DW_FIELD(b, CD, removeBody);
  DW_FIELD(b, CD, bodyStayTime);
  DW_FIELD(b, CD, attackerPos2);
  DW_FIELD(b, CD, attackDir2);
  DW_FIELD(b, CD, myTransform);
  DW_FIELD(b, CD, dead);
  DW_FIELD(b, CD, raymask);
  DW_FIELD(b, CD, gsh);
  DW_FIELD(b, CD, objL);
  DW_OP(b, CD, ApplyDamage);
  // The message name is bound to onDieMessage, not to the routine of the same name, so a message
  // passes the dying_ check first.
  b.op("Die", &CD::onDieMessage);
}
DW_REGISTER(CharacterDamage);

void CharacterDamage::onEnable() {
  if (SceneObject* g = engine().find("Gameplay_Script").get()) gsh = g->getComponent<Gameplay_Script_Handler>();
  step("CharacterDamage set-up: objectives", [&] { objL = gsh->objL; });
  myTransform = object().ref();
  AIComponent = getComponent<AI>();
  // Taken at every enable, so the reaction threshold in ApplyDamage is relative to the hit points
  // held at that moment.
  initialHitPoints = hitPoints;
}

void CharacterDamage::ApplyDamage(float damage, Vec3 attackDir, Vec3 attackerPos, ObjRef attacker, bool isPlayer) {
  // Blows on a character already at zero are dropped, so they neither send "Die" again nor
  // overwrite the stored attack data.
  if (hitPoints <= 0) return;
  AI* ai = AIComponent.get();
  // The ratio is tested before this blow is subtracted. From 100 hit points, a blow of 40 sees 1.0
  // and causes no reaction; the next one sees 0.6 and does. The damaged flag makes this a single
  // change of target.
  if (ai && !ai->damaged && hitPoints / initialHitPoints < 0.65f && attacker) {
    if (isPlayer) {
      // With ignoreFriendlyFire set the target stays as it was, yet damaged is still set below, so
      // a later attacker does not change it here either.
      if (!ai->ignoreFriendlyFire) {
        ai->target = ai->playerObj;
        ai->targetEyeHeight = ai->playerEyeHeight();
        ai->playerAttacked = true;
        ai->TargetAIComponent = {};
      }
    } else {
      ai->target = attacker;
      Ref<AI> other = attacker->getComponent<AI>();
      ai->TargetAIComponent = other;
      if (AI* o = other.get()) ai->targetEyeHeight = o->eyeHeight;
    }
    ai->damaged = true;
  }
  hitPoints = std::max(hitPoints - damage, 0.0f);
  // Kept for Die, which runs after this call and needs the last blow for the push.
  attackDir2 = attackDir;
  attackerPos2 = attackerPos;
  if (ai) ai->attackedTime = static_cast<float>(engine().time());
  if (hitPoints <= 0) object().sendMessage("Die");
}

void CharacterDamage::onDieMessage() {
  if (dying_) return;  // one death per character
  dying_ = true;
  startRoutine(Die());
}

Routine CharacterDamage::Die() {
  PrefStore& prefs = engine().prefs();
  if (prefs.getInt("huntingMode", 0) == 1) prefs.setInt("HuntingScore", prefs.getInt("HuntingScore", 0) + 10);

  SceneObject& me = object();
  if (dieSound) playClipAt(dieSound, me.position(), 1);

  AI* ai = AIComponent.get();
  if (ai) {
    step("death: unregister", [&] { ai->CombatantRegistryComponent->unregister(*ai); });
    if (ai->spawned)
      if (CombatantSpawner* sp = ai->CombatantSpawnerComponent.get()) sp->unregisterSpawned(*ai);
    // Movement and behaviour stop before the wait below, so the character does not go on acting
    // while its death clip plays.
    if (NavAgent* ag = ai->agent.get()) ag->stop();
    ai->stopBehaviour();
  }

  step("death: kill counter", [&] {
    const int32_t level = gsh->selectedLevel_Prefs;
    // Counted before the wait, so the total already includes this death when levelChecks reads it.
    if (std::find(std::begin(kCountingLevels), std::end(kCountingLevels), level) != std::end(kCountingLevels))
      gsh->zombiesKilled += 1;
  });

  // The short default holds for everyone but the buffalo, whose wait becomes the length of its
  // "die" clip so that the clip can finish before the swap.
  double wait = 0.01;
  if (me.name().find("Buffalo Animal") != std::string::npos && ai)
    step("death: buffalo clip", [&] {
      Animation& a = *ai->AnimationComponent;
      a.Play("die");
      wait = a.length("die");
    });
  co_await waitSeconds(wait);

  SceneObject* tpl = deadReplacement.get();
  // Without a replacement the routine ends here: the character is not destroyed and the level
  // checks do not run.
  if (!tpl) co_return;

  const Vec3 pos = me.position();
  dead = engine().instantiate(tpl->ref(), pos, me.rotation());
  SceneObject* body = dead.get();
  if (body) {
    BodyRemoverComponent = body->getComponent<BodyRemover>();
    // The body takes over the character's pose before any force is applied, so it falls from where
    // the character stood.
    CopyTransformsRecurse(me.ref(), dead);

    RaycastHit hit;
    // Repeats the last attack as a sphere cast of radius 0.2 over 750 units, to push the very part
    // that was struck. A miss, a hit without a rigidbody, or a direction whose x is 0 goes to the
    // other branch.
    if (Physics::sphereCast(attackerPos2, 0.2f, attackDir2, 750, raymask, &hit) && hit.rigidbody &&
        attackDir2.x != 0) {
      hit.rigidbody->AddForce(attackDir2 * 10, ForceMode::Impulse);
    } else {
      // The fallback pushes from the attacker's position towards the character with a fixed
      // strength of 10, whatever the distance, and only on parts named "Chest".
      const Vec3 push = (pos - attackerPos2).normalized() * 10;
      for (auto& rb : body->getComponentsInChildren<Rigidbody>(true))
        if (Rigidbody* r = rb.get(); r && r->object().name() == "Chest") r->AddForce(push, ForceMode::Impulse);
    }

    if (BodyRemover* rm = BodyRemoverComponent.get()) {
      if (removeBody) {
        rm->setEnabled(true);
        rm->bodyStayTime = bodyStayTime;
      } else {
        // With the remover off, the body is not cleared away by it.
        rm->setEnabled(false);
      }
    }
  }

  // The parent goes together with the character, or the character alone when it has no parent.
  // This path skips levelChecks, so such deaths do not advance the objective.
  if (notParent) {
    if (SceneObject* parent = me.parentPtr())
      engine().destroy(parent->ref());
    else
      engine().destroy(me.ref());
    co_return;
  }
  engine().destroy(me.ref());
  levelChecks();
}

void CharacterDamage::advanceObjective() {
  step("death: objective", [&] {
    Objective_levels& o = *objL;
    o.advance();
  });
}

void CharacterDamage::levelChecks() {
  Gameplay_Script_Handler* g = gsh.get();
  if (!g) return;
  const int32_t level = g->selectedLevel_Prefs;
  const int32_t count = g->zombiesKilled;
  struct Row {
    int32_t level, count, cave;  // count -1: every death; cave -1: the downed wolf's button
  };
  static constexpr Row kRows[] = {
      {8, 3, 7},    {19, 11, 18}, {11, 8, 10},  {12, 6, 11},  {21, 2, -1},  {24, 11, 23},
      {26, 11, 25}, {28, 11, 27}, {27, -1, 26}, {29, 11, 28}, {33, 11, 32},
  };
  for (const Row& r : kRows) {
    // The count must match exactly, so a row fires at that kill and not at later ones. On level 8
    // the third death matches {8, 3, 7}: it calls return_back_cave(7) and advances the objective,
    // while a fourth matches nothing. Level 27 has count -1 and is not among the counting levels,
    // so its row ignores the counter.
    if (r.level != level || (r.count >= 0 && r.count != count)) continue;
    if (r.cave >= 0)
      step("death: return_back_cave", [&] { gsh->return_back_cave(r.cave); });
    else
      step("death: downed wolf", [&] { gsh->interactWithDowned_Wolf->setActive(true); });
    advanceObjective();
  }
}

void CharacterDamage::CopyTransformsRecurse(ObjRef src, ObjRef dst) {
  SceneObject* s = src.get();
  SceneObject* d = dst.get();
  if (!s || !d) return;
  // The parent is placed before its children, since moving it afterwards would carry them away
  // from their copied positions.
  d->setPosition(s->position());
  d->setRotation(s->rotation());
  for (SceneObject* c : d->children()) {
    // Names are compared only between direct children of the matched pair. The first match wins,
    // and a child without one keeps its own pose along with everything below it.
    for (SceneObject* sc : s->children())
      if (sc->name() == c->name()) {
        CopyTransformsRecurse(sc->ref(), c->ref());
        break;
      }
  }
}

}  // namespace dw
