/*
 * Offers a button near the wolf, plays a timed cut scene when it is pressed and then hands the
 * level back to the player. update makes the offer until interacted is set;
 * interaction_Button_Mechs sets up the scene and starts delayed_wolfAnimation, which undoes the
 * setup and moves the level on. The two halves must stay paired: the buttons, the camera and the
 * player's figure switched in the first are switched back in the second.
 */
#include "wolf/interact_with_wolf.h"

#include "campaign/objective_levels.h"
#include "gameplay/gameplay_script_handler.h"
#include "gameplay/sound_manager_script.h"
#include "platform/animation.h"

namespace dw {

namespace {
using I = InteractWith_Wolf;
constexpr float kOfferWithin = 4;
// A fixed time, not read from the clip; a longer howl would be cut off by the end of the scene.
constexpr double kHowlSeconds = 10;
}  // namespace

void InteractWith_Wolf::reflect(TypeBuilder<I>& b) {
  DW_FIELD(b, I, fps_Player);
  DW_FIELD(b, I, interactionButton);
  DW_FIELD(b, I, cut_Scene_Camera);
  DW_FIELD(b, I, spawnPlayerArea);
  DW_FIELD(b, I, spawnPlayer);
  DW_FIELD(b, I, wolfHelper);
  DW_FIELD(b, I, wolfHelper_Spawn);
  DW_FIELD(b, I, totalDistance);
  DW_FIELD(b, I, interacted);
  DW_FIELD(b, I, gsh);
  DW_FIELD(b, I, textToDisplay);
  DW_FIELD(b, I, objL);
  DW_OP(b, I, interaction_Button_Mechs);
}
DW_REGISTER(InteractWith_Wolf);

void InteractWith_Wolf::start() {
  step("objL", [&] { objL = gsh->objL; });
}

void InteractWith_Wolf::update() {
  step("fps_Player", [&] { totalDistance = distance(fps_Player->position(), object().position()); });
  if (totalDistance < kOfferWithin && !interacted)
    step("interactionButton", [&] { interactionButton->setActive(true); });
}

void InteractWith_Wolf::interaction_Button_Mechs() {
  // Set first, so that update cannot bring the button back after it is hidden below.
  interacted = true;
  step("hide buttons", [&] { gsh->hide_all_game_play_buttons(); });
  step("wolf music", [&] { gsh->smc->wolfPlaying(); });
  if (Animation* a = object().component<Animation>()) a->Play("Howling");
  step("interactionButton", [&] { interactionButton->setActive(false); });
  step("cut_Scene_Camera", [&] { cut_Scene_Camera->setActive(true); });
  step("spawnPlayer", [&] {
    spawnPlayer->setActive(true);
    spawnPlayer->setPosition(spawnPlayerArea->position());
    spawnPlayer->setEulerAngles(spawnPlayerArea->eulerAngles());
  });
  startRoutine(delayed_wolfAnimation());
}

Routine InteractWith_Wolf::delayed_wolfAnimation() {
  co_await waitSeconds(kHowlSeconds);
  step("wolfHelper", [&] {
    wolfHelper->setActive(true);
    wolfHelper->setPosition(wolfHelper_Spawn->position());
  });
  step("cut_Scene_Camera", [&] { cut_Scene_Camera->setActive(false); });
  step("show buttons", [&] { gsh->show_all_game_play_buttons(); });
  step("return_back_cave", [&] { gsh->return_back_cave(4); });
  step("spawnPlayer", [&] { spawnPlayer->setActive(false); });
  step("help text", [&] { gsh->displayHelpText(textToDisplay); });
  step("objective", [&] { objL->advance(); });
  // Switched off last, after the steps that still use this component's references.
  gameObject()->setActive(false);
}

}  // namespace dw
