// A small world for character tests, built in code: a walkable area, the
// player ("FPS Player", tagged "Player", on layer 11 at (0, 1, 0)) and
// helpers to add characters. Fixtures add the player's components and the
// "NPC Manager", then call finish().
#pragma once

#include <memory>
#include <string>

#include "enemies/ai.h"
#include "enemies/character_damage.h"
#include "platform/kit/combatant_registry.h"
#include "platform/kit/npc_gun.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace dw::testing_npc {

struct NpcWorldBase {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  SceneObject* player = nullptr;
  CombatantRegistry* registry = nullptr;

  NpcWorldBase() {
    engine->makeCurrent();
    engine->beginConstruction();
    add<NavArea>(*object("Ground"))->size = {400, 1, 400};
    player = object("FPS Player");
    player->setTag("Player");
    player->setLayer(11);
    player->setLocalPosition({0, 1, 0});
  }
  SceneObject* object(const std::string& name, SceneObject* parent = nullptr, bool active = true) {
    return engine->constructObject(name, parent, active);
  }
  template <class T>
  T* add(SceneObject& o) {
    return static_cast<T*>(engine->constructComponent(o, typeOf<T>(), true));
  }
  void addRegistry() { registry = add<CombatantRegistry>(*object("NPC Manager")); }
  // A character with a body on layer 10, an agent, a gun and hit points.
  AI* npc(const std::string& name, Vec3 pos, SceneObject* parent = nullptr, bool active = true) {
    SceneObject* o = object(name, parent, active);
    o->setLayer(10);
    o->setLocalPosition(pos);
    add<CapsuleCollider>(*o);
    add<NavAgent>(*o);
    add<NpcGun>(*o);
    add<CharacterDamage>(*o);
    return add<AI>(*o);
  }
  void finish() { engine->endConstruction(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->frame();
  }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  double now() const { return engine->time(); }
};

}  // namespace dw::testing_npc
