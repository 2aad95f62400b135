// A small world for the wolf tests: a gameplay controller at a given level
// with its objective list and 36 completion triggers, a walkable ground, and
// the playable wolf ("Wolf", tagged "Controllable Wolf") with its clips,
// controls, health bar, body and mouth trigger. Fixtures add what they need,
// then call finish().
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "campaign/objective_levels.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/animation.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/widgets.h"
#include "wolf/wolf_health_system.h"
#include "wolf/wolf_mech_controls.h"

namespace dw::testing_wolf {

inline ClipInfo clip(const char* name, float length) { return {name, length}; }

// Builds the scene in the constructor and leaves construction open, so a fixture can still add
// zombies or meat before finish() closes it and runs the first frame. After that, tests advance
// time only through frames() and seconds(). The raw pointers are handles for the tests to use;
// nothing here deletes them.
struct WolfWorld {
  // Clip lengths the tests count with.
  static constexpr float kJump = 0.8f, kEating = 1.5f, kShoot = 1.0f;
  // One table serves the wolf and the zombies, and names differ by case: "Run" is the wolf's,
  // "run" a zombie's. Players keep pointers to these elements, so the vector must not grow or be
  // reassigned once a player exists. Declared before the engine, it is also destroyed after it.
  std::vector<ClipInfo> clipTable = {
      {"Idled", 2}, {"Walk", 1}, {"Run", 0.6f}, {"Jump High", kJump}, {"Attack", 0.7f}, {"Attack 2", 0.7f},
      {"Attack Jump", 0.9f}, {"Eating", kEating}, {"Hit Right", 0.4f}, {"Hit Left", 0.4f}, {"Hit Front", 0.4f},
      {"Howling", 3}, {"run", 0.7f}, {"shoot", kShoot}, {"die", 1.2f},
      {"run2", 0.8f}, {"walk2", 1.1f}, {"idle2", 2}};

  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  Gameplay_Script_Handler* gsh = nullptr;
  Objective_levels* objL = nullptr;
  SceneObject* wolf = nullptr;
  Wolf_Mech_Controls* controls = nullptr;
  WolfHealth_System* health = nullptr;
  Animation* wolfAnim = nullptr;
  Button* attackButton = nullptr;
  Slider* bar = nullptr;
  std::vector<SceneObject*> triggers;

  explicit WolfWorld(int level) {
    engine->makeCurrent();
    engine->prefs().setInt("help_done", 1);
    engine->beginConstruction();
    add<NavArea>(*object("Ground"))->size = {400, 1, 400};
    SceneObject* g = object("Gameplay_Script");
    gsh = add<Gameplay_Script_Handler>(*g);
    gsh->campaign_system = false;  // keeps the level it is given
    gsh->selectedLevel_Prefs = level;
    objL = add<Objective_levels>(*object("Objectives"));
    gsh->objL = objL;
    objL->gsh = gsh;
    SceneObject* t = object("Triggers");
    for (int i = 0; i < 36; ++i) {
      // Level n is completed through trigger n - 1, so 36 triggers cover levels 1 to 36. They
      // start inactive, which lets a test read activeSelf() as "this level was completed".
      triggers.push_back(object("Trigger_" + std::to_string(i), t, false));
      gsh->levelCompleteTrigger.emplace_back(triggers.back());
    }
    SceneObject* canvas = object("Canvas");
    SceneObject* attack = object("Attack", canvas);
    attackButton = add<Button>(*attack);
    // Starts hidden; the level start shows it in level 17 and leaves it hidden in level 25.
    SceneObject* barObj = object("WolfHealth", canvas, false);
    bar = add<Slider>(*barObj);
    bar->maxValue = 100;

    wolf = object("Wolf");
    wolf->setTag("Controllable Wolf");
    wolfAnim = add<Animation>(*wolf);
    wolfAnim->playAutomatically = false;
    // Must loop by reference: a copy would leave the player with the address of a dead loop
    // variable.
    for (ClipInfo& c : clipTable) wolfAnim->clips.push_back(&c);
    controls = add<Wolf_Mech_Controls>(*wolf);
    controls->walkSpeed = 2;
    controls->runSpeed = 6;
    controls->attack_Button_Canavas = attack;
    health = add<WolfHealth_System>(*wolf);
    health->gsh = gsh;
    health->healthBar = barObj;
    health->meatIn_mouth = object("MeatInMouth", wolf, false);
    auto* body = add<CapsuleCollider>(*wolf);
    body->radius = 0.4f;
    body->height = 1;
    body->center = {0, 0.5f, 0};
    auto* mouth = add<SphereCollider>(*wolf);
    // Spans z from -0.2 to 1.4 in front of the wolf, so meat placed at z = 1 lies inside it.
    mouth->isTrigger = true;
    mouth->radius = 0.8f;
    mouth->center = {0, 0.5f, 0.6f};
  }
  SceneObject* object(const std::string& name, SceneObject* parent = nullptr, bool active = true) {
    return engine->constructObject(name, parent, active);
  }
  // The cast holds because the engine is asked for exactly the type T that the result is cast to.
  template <class T>
  T* add(SceneObject& o) {
    return static_cast<T*>(engine->constructComponent(o, typeOf<T>(), true));
  }
  Animation* clipPlayer(SceneObject& o) {
    Animation* a = add<Animation>(o);
    a->playAutomatically = false;
    for (ClipInfo& c : clipTable) a->clips.push_back(&c);
    return a;
  }
  // A piece of meat: a trigger under a root tagged "Wolf Meat".
  SceneObject* meat(const std::string& name, Vec3 at, bool active = true) {
    // Only the root is switched on and off; the trigger sits on its child and follows it.
    SceneObject* m = object(name, nullptr, active);
    m->setTag("Wolf Meat");
    m->setLocalPosition(at);
    auto* s = add<SphereCollider>(*object("Mesh", m));
    s->isTrigger = true;
    return m;
  }
  // Call it once, after the last object is added. Tests therefore start one frame into the level.
  void finish() {
    engine->endConstruction();
    engine->frame();  // the level-start calls
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->frame();
  }
  // Takes 60 frames to the second and rounds to the nearest frame: 1.05 s gives 63. Plain
  // truncation could lose a frame when the product falls just below a whole number.
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  double now() const { return engine->time(); }
};

}  // namespace dw::testing_wolf
