/*
 * Watches the player's distance to the marker and, the first time it drops below the limit, runs
 * one timed routine that turns day into night. The routine borrows the day-night timer for a quick
 * sunset, stops it, and then sets the dark state directly. Only after that does it move the
 * player, advance the objective and, on some levels, start the torch task and the zombies. Most
 * steps are guarded one by one, so a missing scene reference costs that step and not the whole
 * transition.
 */
#include "campaign/return_cave_now_gp_left.h"

#include "campaign/level_complete_mechs.h"
#include "campaign/level_mech_handler_script.h"
#include "campaign/level_timer_system.h"
#include "campaign/objective_levels.h"
#include "controls/input_control.h"
#include "gameplay/gameplay_script_handler.h"
#include "gameplay/sound_manager_script.h"
#include "platform/audio.h"
#include "platform/kit/player_status.h"
#include "platform/render.h"
#include "platform/widgets.h"

namespace dw {

namespace {

using R = Return_Cave_Now_GP_Left;

constexpr float kReachedWithin = 3;

// The levels whose night brings the torch task and a zombie attack.
bool torchNight(int level) { return level == 11 || level == 26 || level == 33; }

// Enables the first component of the named type on the object; the camp-task
// types are looked up by name so that the marker works without them.
void enableByType(const SceneObject& obj, const char* typeName) {
  const TypeInfo* type = TypeRegistry::instance().find(typeName);
  // An unregistered type and an object without the component both end as null, which is only
  // logged.
  Component* c = type ? obj.findComponent(*type) : nullptr;
  if (c)
    c->setEnabled(true);
  else
    logDebug(obj.path() + ": no " + typeName + " to enable");
}

}  // namespace

void Return_Cave_Now_GP_Left::reflect(TypeBuilder<R>& b) {
  DW_FIELD(b, R, fps_player);
  DW_FIELD(b, R, canvasObject);
  DW_FIELD(b, R, otherCamera);
  DW_FIELD(b, R, torches);
  DW_FIELD(b, R, total_distance_Player);
  DW_FIELD(b, R, once);
  DW_FIELD(b, R, gsh);
  DW_FIELD(b, R, lts);
  DW_FIELD(b, R, lms);
  DW_FIELD(b, R, ic);
  DW_FIELD(b, R, torchInteractablity);
  DW_FIELD(b, R, objL);
}
DW_REGISTER(Return_Cave_Now_GP_Left);

// Without a controller the level is 0, which torchNight rejects.
int Return_Cave_Now_GP_Left::level() const { return gsh ? gsh->selectedLevel_Prefs : 0; }

void Return_Cave_Now_GP_Left::awake() {
  label_ = goal_marker::findLabel(object());
  if (!label_) logDebug(object().path() + ": no distance label (first child's first child with a 3D text)");
}

void Return_Cave_Now_GP_Left::start() {
  step("objL", [&] { objL = gsh->objL; });
  startRoutine(delayedFind());
}

Routine Return_Cave_Now_GP_Left::delayedFind() {
  // Until this lookup is done canvasObject may be empty, so delayedComplete tests it before use.
  co_await waitSeconds(2);
  canvasObject = engine().find("Canvas_Objective");
}

void Return_Cave_Now_GP_Left::update() {
  const bool measured = engine().guarded(
      "distance", [&] { total_distance_Player = distance(fps_player->position(), object().position()); });
  // A failed measurement must not reach the test below: the distance starts at 0, which would
  // count as having arrived.
  if (!measured) return;
  if (label_) label_->setText(goal_marker::distanceText(total_distance_Player));
  if (total_distance_Player < kReachedWithin && !once) {
    // Set before the routine starts, because update keeps running during its wait and would
    // otherwise start it again each frame.
    once = true;
    startRoutine(delayedComplete());
  }
}

// Nightfall: the sun sets fast, the player is put back at the start point
// for the night, and the next objective begins.
Routine Return_Cave_Now_GP_Left::delayedComplete() {
  const int lv = level();
  step("hide buttons", [&] { gsh->hide_all_game_play_buttons(); });
  step("crosshair", [&] { fps_player->getComponent<PlayerStatus>()->crosshairEnabled = false; });
  // Both flags are needed: the first lets the timer's update run, the second makes it dim the
  // light whatever the sun's angle.
  step("timer", [&] {
    lts->limitTill_now = true;
    lts->toggle_sunlight = true;
  });
  if (canvasObject) step("canvasObject", [&] { canvasObject->child(torchNight(lv) ? 0 : 1)->setActive(false); });

  // Stays false if the light cannot be read, so the routine then takes the short branch.
  bool sunShining = false;
  step("sun", [&] { sunShining = goal_marker::sunLight(*lts)->intensity() != 0; });
  if (sunShining) {
    step("otherCamera", [&] { otherCamera->setActive(true); });
    // 1 / 0.009 is about 111 degrees a second, so the sun turns some 222 degrees during the
    // two-second wait.
    step("timer", [&] { lts->dividingFactor = 0.009f; });
    co_await waitSeconds(2);
  } else {
    step("otherCamera", [&] { otherCamera->setActive(false); });
    co_await waitSeconds(0.1);
  }

  // The timer has to stop before the light and angle are set by hand, or its next update would
  // change them again.
  step("timer", [&] { lts->limitTill_now = false; });
  step("sun", [&] { goal_marker::sunLight(*lts)->setIntensity(0); });
  step("otherCamera", [&] { otherCamera->setActive(false); });
  step("show buttons", [&] { gsh->show_all_game_play_buttons(); });
  step("torches", [&] { torches->setActive(true); });
  step("hungerThirstStats", [&] { gsh->hungerThirstStats->setActive(false); });
  step("start position", [&] { lms->levelStarting_Position(); });
  step("release buttons", [&] {
    ic->sprintButton_Up();
    ic->forward_button_Up();
  });
  step("sun", [&] { lts->directionalLight->setEulerAngles({330, 0, 0}); });
  step("night music", [&] { gsh->smc->gp_zombieSeen_Night(); });
  step("sun", [&] { lts->directionalLight->setActive(false); });

  step("objective", [&] {
    objL->advance();
  });
  step("iNeedToPrepare", [&] { gsh->iNeedToPrepare->Play(); });

  if (torchNight(lv)) {
    enableTorchTask();
    step("zombies", [&] {
      // The first number is the zombie group's index, the second the delay: level 26 asks for
      // group 5 with a delay of 15.
      if (lv == 26) lms->SpawnZombies(5, 15);
      if (lv == 33) lms->SpawnZombies(9, 20);
      if (lv == 11) lms->SpawnZombies(0, 15);
    });
  }
  gameObject()->setActive(false);
}

void Return_Cave_Now_GP_Left::enableTorchTask() {
  // Handles at most five entries and accepts a shorter list. Each has its own guard, so one
  // missing torch does not keep the others from being enabled.
  for (size_t i = 0; i < torchInteractablity.size() && i < 5; ++i)
    step("torchInteractablity", [&] {
      enableByType(*torchInteractablity[i], i == 0 ? "Torches_InteractedWithHandler" : "Simple_Torch_Interaction");
    });
}

}  // namespace dw
