/*
 * Plays the scripted moments that the player sets off by entering a trigger or coming near an
 * object. Two components act at once on a trigger: one advances the objective, the other passes on
 * to the next hint. The burial and farewell scenes hide the game buttons, run a timed sequence,
 * then show the buttons again and advance the objective. Flags keep a running sequence from being
 * started twice, and the guarded steps let a sequence go on when a scene object is missing.
 */
#include "campaign/story_beats.h"

#include "campaign/objective_step.h"
#include "controls/camera_kick.h"
#include "controls/input_control.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/screen_marker.h"

namespace dw {

namespace {

// Shared by the components below, so that each action fails on its own and the actions after it
// still run.
template <class F>
void step(const char* what, F&& fn) {
  engine().guarded(what, fn);
}

bool isPlayer(const Collider& c) { return c.object().compareTag("Player"); }

// Child 0 of the objective panel's canvas: the panel goes while a moment plays.
void hideObjectiveCanvas() {
  step("Canvas_Objective", [] { engine().find("Canvas_Objective")->child(0)->setActive(false); });
}

template <class T>
void enable(const SceneObject& obj, bool on, const char* what) {
  // The lookup happens inside the guard, so an object without the component is left as it is.
  step(what, [&] { obj.getComponent<T>()->setEnabled(on); });
}

}  // namespace

// ---- Change_Objective_Level2

void Change_Objective_Level2::reflect(TypeBuilder<Change_Objective_Level2>& b) {
  DW_FIELD(b, Change_Objective_Level2, gsh);
}
DW_REGISTER(Change_Objective_Level2);

void Change_Objective_Level2::onTriggerEnter(Collider& other) {
  // Acts in level 3, whatever number the class name carries. The controller is tested before its
  // level is read.
  if (!isPlayer(other) || !gsh || gsh->selectedLevel_Prefs != 3) return;
  advanceObjective(gsh->objL);
}

// ---- Spawn_Next_HintArea

void Spawn_Next_HintArea::reflect(TypeBuilder<Spawn_Next_HintArea>& b) {
  using T = Spawn_Next_HintArea;
  DW_FIELD(b, T, nextObjective);
  DW_FIELD(b, T, lookAt_Objective);
  DW_FIELD(b, T, lockCamera);
  DW_FIELD(b, T, once);
}
DW_REGISTER(Spawn_Next_HintArea);

void Spawn_Next_HintArea::update() {
  // Aims the camera again on every frame of the hold, so other camera movement does not carry it
  // off the target.
  if (once) step("camera hold", [&] { lockCamera->lookAt(lookAt_Objective->position()); });
}

void Spawn_Next_HintArea::onTriggerEnter(Collider& other) {
  if (!isPlayer(other)) return;
  // The next area is switched on before this one goes, which is what links the areas into a chain.
  if (nextObjective) nextObjective->setActive(true);
  // The object's name decides the course: an area not called "Final" vanishes at once, while the
  // final one stays active for the camera hold.
  if (object().name() != "Final") {
    gameObject()->setActive(false);
    return;
  }
  if (once) return;  // the hold already runs
  once = true;
  startRoutine(delayed_levelObjective());
}

Routine Spawn_Next_HintArea::delayed_levelObjective() {
  step("camera kick", [&] { lockCamera->child(0)->getComponent<CameraKick>()->setEnabled(false); });
  // The area is hidden and its trigger turned off piece by piece, because the object has to stay
  // active: its update is what holds the camera.
  enable<MeshRenderer>(object(), false, "mesh renderer");
  enable<BoxCollider>(object(), false, "box collider");
  once = true;
  co_await waitSeconds(2);
  step("camera kick", [&] { lockCamera->child(0)->getComponent<CameraKick>()->setEnabled(true); });
  // Ends the hold in update before the area is switched off.
  once = false;
  gameObject()->setActive(false);
}

// ---- BurialGround_Stuff

void BurialGround_Stuff::reflect(TypeBuilder<BurialGround_Stuff>& b) {
  using T = BurialGround_Stuff;
  DW_FIELD(b, T, fadeInEffect);
  DW_FIELD(b, T, reverseRescueAnimation_GB);
  DW_FIELD(b, T, buiredWOlf);
  DW_FIELD(b, T, fpsCamera);
  DW_FIELD(b, T, gsh);
  DW_FIELD(b, T, objL);
}
DW_REGISTER(BurialGround_Stuff);

void BurialGround_Stuff::start() {
  step("objL", [&] { objL = gsh->objL; });
}

void BurialGround_Stuff::onTriggerEnter(Collider& other) {
  if (!isPlayer(other) || started_) return;
  // Not reset in this code, so the burial plays once even if the player enters again.
  started_ = true;
  enable<ScreenMarker>(object(), false, "screen marker");
  hideObjectiveCanvas();
  startRoutine(delayed_TriggerEnter());
}

Routine BurialGround_Stuff::delayed_TriggerEnter() {
  step("hide buttons", [&] { gsh->hide_all_game_play_buttons(); });
  // Lets go of sprint as the buttons disappear, so that a held button does not leave it on. The
  // input component is reached through the camera's root, as child 2.
  step("sprint", [&] { fpsCamera->root()->child(2)->getComponent<InputControl>()->sprintButton_Up(); });
  step("reverseRescueAnimation_GB", [&] { reverseRescueAnimation_GB->setActive(true); });
  enable<MeshRenderer>(object(), false, "mesh renderer");
  // The animation has 6 seconds to itself and 2 more under the fade, so the grave appears 8
  // seconds after the player enters.
  co_await waitSeconds(6);
  step("fadeInEffect", [&] { fadeInEffect->setActive(true); });
  co_await waitSeconds(2);
  step("reverseRescueAnimation_GB", [&] { reverseRescueAnimation_GB->setActive(false); });
  step("fadeInEffect", [&] { fadeInEffect->setActive(false); });
  step("buiredWOlf", [&] { buiredWOlf->setActive(true); });
  step("return_back_cave", [&] { gsh->return_back_cave(31); });
  advanceObjective(objL);
  step("show buttons", [&] { gsh->show_all_game_play_buttons(); });
  // Comes after return_back_cave, so that the camera's aim is taken from where that call leaves
  // it.
  step("look at grave", [&] { fpsCamera->lookAt(buiredWOlf->position()); });
  gameObject()->setActive(false);
}

// ---- WilsonGoodBye_SpeechStuff

void WilsonGoodBye_SpeechStuff::reflect(TypeBuilder<WilsonGoodBye_SpeechStuff>& b) {
  using T = WilsonGoodBye_SpeechStuff;
  DW_FIELD(b, T, fpsPlayer);
  DW_FIELD(b, T, interactButton);
  DW_FIELD(b, T, fpsCamera);
  DW_FIELD(b, T, fadeEffect);
  DW_FIELD(b, T, leveCompleteStuff);
  DW_FIELD(b, T, gsh);
  DW_FIELD(b, T, once);
  DW_FIELD(b, T, totalDistance);
  DW_OP(b, T, interact_Button);
}
DW_REGISTER(WilsonGoodBye_SpeechStuff);

void WilsonGoodBye_SpeechStuff::update() {
  const bool measured =
      engine().guarded("distance", [&] { totalDistance = distance(fpsPlayer->position(), object().position()); });
  // A failed measurement is ignored rather than judged by an old distance. The button is offered
  // once and is not withdrawn if the player walks off again.
  if (measured && totalDistance < 3 && !once) {
    once = true;
    step("interactButton", [&] { interactButton->setActive(true); });
  }
}

void WilsonGoodBye_SpeechStuff::interact_Button() {
  // Blocks a second press, which would restart the speech and run a second fade alongside the
  // first.
  if (speaking_) return;
  speaking_ = true;
  step("speech", [&] { gsh->speech->Play(); });
  step("interactButton", [&] { interactButton->setActive(false); });
  step("hide buttons", [&] { gsh->hide_all_game_play_buttons(); });
  step("look at grave", [&] { fpsCamera->lookAt(object().position()); });
  startRoutine(delayedFadeEffect());
}

Routine WilsonGoodBye_SpeechStuff::delayedFadeEffect() {
  hideObjectiveCanvas();
  // The waits of 15, 5 and 1 seconds add up to 21 before the buttons return and the objective
  // advances.
  co_await waitSeconds(15);
  step("fadeEffect", [&] { fadeEffect->setActive(true); });
  co_await waitSeconds(5);
  step("fadeEffect", [&] { fadeEffect->setActive(false); });
  // The speed is changed while the effect is off, so its second showing starts with the new value.
  step("fade speed", [&] { fadeEffect->getComponent<Animator>()->speed = -1; });
  step("fadeEffect", [&] { fadeEffect->setActive(true); });
  // Switched on at the start of the second fade, one second before the player gets the buttons
  // back.
  step("leveCompleteStuff", [&] { leveCompleteStuff->setActive(true); });
  co_await waitSeconds(1);
  step("fadeEffect", [&] { fadeEffect->setActive(false); });
  step("show buttons", [&] { gsh->show_all_game_play_buttons(); });
  step("goBackHome", [&] { gsh->goBackHome->Play(); });
  advanceObjective(gsh->objL);
}

}  // namespace dw
