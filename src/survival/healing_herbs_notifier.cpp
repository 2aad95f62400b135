/*
 * Measures the player's distance every frame and shows the herb button on the first approach;
 * pressing it starts a timed routine that hides the controls, waits, brings them back and moves
 * the level on. Each step is guarded by itself, so a missing reference skips that step and the
 * later ones still run.
 */
#include "survival/healing_herbs_notifier.h"

#include "campaign/objective_levels.h"
#include "gameplay/gameplay_script_handler.h"

namespace dw {

namespace {
using N = HealingHerbs_Notifier;
constexpr float kNear = 4;
}  // namespace

void HealingHerbs_Notifier::reflect(TypeBuilder<N>& b) {
  DW_FIELD(b, N, fpsPlayer);
  DW_FIELD(b, N, interactionButtons);
  DW_FIELD(b, N, canvasObject);
  DW_FIELD(b, N, totalDistance);
  DW_FIELD(b, N, once);
  DW_FIELD(b, N, gsh);
  DW_FIELD(b, N, objL);
  DW_OP(b, N, interactionButton_Herbs);
}
DW_REGISTER(HealingHerbs_Notifier);

void HealingHerbs_Notifier::start() {
  step("gsh", [&] { objL = gsh->objL; });
  startRoutine(delayedFind());
}

Routine HealingHerbs_Notifier::delayedFind() {
  co_await waitSeconds(2);
  // Looked up by name and replaced by its first child; if either is missing, the guard leaves
  // canvasObject as it was.
  step("Canvas_Objective", [&] { canvasObject = engine().find("Canvas_Objective")->child(0); });
}

void HealingHerbs_Notifier::update() {
  // Without a player to measure, nobody is near.
  const bool measured =
      engine().guarded("fpsPlayer", [&] { totalDistance = distance(fpsPlayer->position(), object().position()); });
  // The limit is exclusive: 3.9 shows the button, exactly 4 does not.
  if (!measured || totalDistance >= kNear || once) return;
  // Set before the button is shown, so a failing step is not tried again every frame.
  once = true;
  step("interactionButtons", [&] { interactionButtons->setActive(true); });
}

void HealingHerbs_Notifier::interactionButton_Herbs() { startRoutine(delayed_herbs_Show()); }

Routine HealingHerbs_Notifier::delayed_herbs_Show() {
  step("interactionButtons", [&] { interactionButtons->setActive(false); });
  step("gsh", [&] { gsh->hide_all_game_play_buttons(); });
  step("canvasObject", [&] { canvasObject->setActive(false); });
  co_await waitSeconds(3);
  step("gsh", [&] { gsh->show_all_game_play_buttons(); });
  step("objective", [&] { objL->advance(); });
  step("gsh", [&] { gsh->return_back_cave(21); });
}

}  // namespace dw
