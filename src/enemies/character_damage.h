// A character's hit points: damage, the first reaction to a heavy hit, and
// the death routine (hunting score, unregistering, the level's kill counter,
// the ragdoll replacement with its push, removal and the level's checks).
#pragma once

#include "platform/runtime.h"

namespace dw {

class AI;
class BodyRemover;
class Gameplay_Script_Handler;
class Objective_levels;

class CharacterDamage : public Component {
 public:
  Ref<AI> AIComponent;
  Ref<BodyRemover> BodyRemoverComponent;
  float hitPoints = 100;
  float initialHitPoints = 0;
  ObjRef deadReplacement;
  ClipRef dieSound = nullptr;
  bool notParent = false;
  bool removeBody = false;
  float bodyStayTime = 15;
  Vec3 attackerPos2;
  Vec3 attackDir2;
  ObjRef myTransform;
  ObjRef dead;
  int32_t raymask = 1 << 9;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<Objective_levels> objL;

  static void reflect(TypeBuilder<CharacterDamage>& b);
  void onEnable() override;

  void ApplyDamage(float damage, Vec3 attackDir, Vec3 attackerPos, ObjRef attacker, bool isPlayer);
  Routine Die();
  // Gives dst, and each descendant with a same-named counterpart in src, the
  // world position and rotation of that counterpart.
  static void CopyTransformsRecurse(ObjRef src, ObjRef dst);

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  void onDieMessage();  // answers the message "Die"
  void levelChecks();
  void advanceObjective();
  bool dying_ = false;
};

}  // namespace dw
