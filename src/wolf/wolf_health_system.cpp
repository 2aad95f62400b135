/*
 * Keeps the wolf's health bar and lets the wolf eat meat it walks into. applyDamage lowers the bar
 * and fails the level when a visible bar runs out. onTriggerEnter hides the meat and starts
 * eatingRoutine, which takes the buttons away, waits while the eating clip plays and reports the
 * meal: as food units in level 9, towards a count of two in level 30. The flag once blocks a
 * second piece in the meantime.
 */
#include "wolf/wolf_health_system.h"

#include "campaign/objective_levels.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/widgets.h"
#include "survival/resource_management_system.h"
#include "wolf/wolf_mech_controls.h"

namespace dw {

namespace {
using H = WolfHealth_System;
constexpr float kFullHealth = 100;
}  // namespace

void WolfHealth_System::reflect(TypeBuilder<H>& b) {
  DW_FIELD(b, H, healthBar);
  DW_FIELD(b, H, meatIn_mouth);
  DW_FIELD(b, H, gsh);
  DW_FIELD(b, H, bullsKilled);
  DW_FIELD(b, H, meatEating);
  DW_FIELD(b, H, once);
  DW_FIELD(b, H, objL);
  DW_FIELD(b, H, rms);
  DW_OP(b, H, applyDamage);
  DW_OP(b, H, healthBar_Inialization);
}
DW_REGISTER(WolfHealth_System);

int WolfHealth_System::level() const { return gsh ? gsh->selectedLevel_Prefs : 0; }

void WolfHealth_System::start() {
  step("objL", [&] { objL = gsh->objL; });
  const int L = level();
  if (L == 17 || L == 35) healthBar_Inialization();
}

void WolfHealth_System::healthBar_Inialization() {
  step("healthBar", [&] {
    healthBar->setActive(true);
    healthBar->getComponent<Slider>()->setValue(kFullHealth);
  });
  // A refilled bar may fail the level again.
  failed_ = false;
}

void WolfHealth_System::applyDamage(int32_t damage) {
  bool empty = false;
  step("healthBar", [&] {
    Slider& bar = *healthBar->getComponent<Slider>();
    bar.setValue(bar.value() - static_cast<float>(damage));
    // Only a bar the player can see ends the level; where it stays hidden
    // (level 25) the blows still lower it, as they always have.
    empty = healthBar->activeInHierarchy() && bar.value() <= 0;
  });
  // Further blows on an empty bar arrive here too; failed_ keeps the failure to one call.
  if (empty && !failed_) {
    failed_ = true;
    logInfo(object().path() + ": the wolf's health is gone; the level fails");
    step("level fail", [&] { gsh->level_fail_dailoug(); });
  }
}

void WolfHealth_System::releaseMoveButtons() {
  if (Wolf_Mech_Controls* c = object().component<Wolf_Mech_Controls>()) {
    c->runButton_State("Up");
    c->walkButton_State("Up");
  }
}

void WolfHealth_System::onTriggerEnter(Collider& other) {
  SceneObject* meat = other.object().root().get();
  if (!meat || !meat->compareTag("Wolf Meat") || once) return;
  once = true;
  startRoutine(eatingRoutine());
  meat->setActive(false);
  releaseMoveButtons();
}

void WolfHealth_System::finishEating() {
  meatEating = false;
  if (Animation* a = object().component<Animation>()) a->Play("Idled");
  step("meatIn_mouth", [&] { meatIn_mouth->setActive(true); });
  step("show buttons", [&] { gsh->show_all_game_play_buttons(); });
}

Routine WolfHealth_System::eatingRoutine() {
  const int L = level();
  if (L != 9 && L != 30) co_return;
  if (L == 30) ++bullsKilled;
  step("hide buttons", [&] { gsh->hide_all_game_play_buttons(); });
  meatEating = true;
  if (Wolf_Mech_Controls* c = object().component<Wolf_Mech_Controls>()) c->runButton_State("Up");
  Animation* anim = object().component<Animation>();
  if (anim) anim->Play("Eating");
  // Level 9 waits a fixed second; level 30 waits the clip's full length, or no time without an
  // Animation.
  co_await waitSeconds(L == 9 ? 1.0f : (anim ? anim->length("Eating") : 0.0f));
  finishEating();
  if (L == 9) {
    // Three units meet the food goal at once, so this one meal completes the task; the return
    // leaves once set, and later meat is ignored.
    step("rms", [&] { rms->UpdateFood_Used(rms->totalApples_Used + 3); });
    co_return;
  }
  // Counts pieces eaten, not kills, which the buffaloes count on the controller.
  if (bullsKilled == 2) {
    step("return_back_cave", [&] { gsh->return_back_cave(29); });
    step("objective", [&] { objL->advance(); });
  }
  once = false;
}

}  // namespace dw
