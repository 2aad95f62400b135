/*
 * Turns weapon blows into wood and a felled tree. start gathers the references, ApplyDamage lowers
 * hitPoints and starts the pop-up routine, and breakNow only sets broken. update then sees that
 * flag and starts the fall routine, so the two halves meet through broken and once.
 */
#include "enemies/breakable_object.h"

#include "controls/input_control.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/widgets.h"
#include "survival/resource_management_system.h"

namespace dw {

namespace {
using B = BreakableObject;

// Gives an empty Ref when no object has that name, so start can assign the result without a check.
template <class T>
Ref<T> componentOf(const char* objectName) {
  ObjRef o = Engine::current().find(objectName);
  return o ? o->getComponent<T>() : Ref<T>();
}
}  // namespace

void BreakableObject::reflect(TypeBuilder<B>& b) {
  DW_FIELD(b, B, hitPoints);
  DW_FIELD(b, B, broken);
  DW_FIELD(b, B, treeFell);
  DW_FIELD(b, B, once);
  DW_FIELD(b, B, myTransform);
  DW_FIELD(b, B, tree_text);
  DW_FIELD(b, B, ic);
  DW_FIELD(b, B, rms);
  DW_FIELD(b, B, gsh);
  DW_OP(b, B, ApplyDamage);
}
DW_REGISTER(BreakableObject);

bool BreakableObject::isTree() const { return object().name().find("Tree") != std::string::npos; }

void BreakableObject::start() {
  gsh = componentOf<Gameplay_Script_Handler>("Gameplay_Script");
  // A missing handler counts as level 0, so the lookups below still run for a tree.
  const int level = gsh ? gsh->selectedLevel_Prefs : 0;
  if (isTree() && level != 9) {
    tree_text = engine().find("PopUp_Resources");
    ic = componentOf<InputControl>("FPS Player");
    rms = componentOf<Resource_Management_System>("Resource Management System");
  }
  myTransform = gameObject();
}

void BreakableObject::update() {
  if (broken && !once) startRoutine(delayedFall_Tree());
}

void BreakableObject::ApplyDamage(float damage) {
  InputControl* input = ic.get();
  // Without an input reference no blow counts, whatever the damage.
  if (!input || !input->selectWeap8Press) return;
  hitPoints -= damage;
  // With 150 hit points and blows of 50, the values go 100, 50, 0 and the third blow breaks the
  // object. The broken test keeps further blows from replaying the break.
  if (hitPoints <= 0 && !broken) breakNow();
  if (isTree()) startRoutine(delayed_textDisplay());
}

void BreakableObject::breakNow() {
  SceneObject& me = object();
  if (AudioSource* sound = me.component<AudioSource>()) {
    const float scale = engine().timeScale();
    // The pitch follows the time scale: 0.95 to 1 at normal speed, 0.475 to 0.5 at half speed.
    sound->pitch = engine().random().range(0.95f * scale, scale);
    sound->Play();
  }
  if (isTree()) {
    if (CapsuleCollider* c = me.component<CapsuleCollider>()) c->setEnabled(false);
  } else {
    if (MeshRenderer* r = me.component<MeshRenderer>()) r->setEnabled(false);
    if (BoxCollider* c = me.component<BoxCollider>()) c->setEnabled(false);
  }
  broken = true;
}

Routine BreakableObject::delayed_textDisplay() {
  step("tree_text", [&] {
    tree_text->setActive(true);
    tree_text->getComponent<Text>()->setText("+1 Wood");
  });
  step("rms", [&] { rms->setTotalWood_User(rms->getTotalWood_User() + 1); });
  co_await waitSeconds(0.5);
  step("tree_text", [&] { tree_text->setActive(false); });
}

Routine BreakableObject::delayedFall_Tree() {
  // Set before the first wait, because update starts this routine whenever broken is true and once
  // is still false.
  once = true;
  step("Chop Down", [&] { object().getComponent<Animation>()->Play("Chop Down"); });
  step("rms", [&] { rms->saveData_Wood(); });
  co_await waitSeconds(4);
  engine().destroy(gameObject());
}

}  // namespace dw
