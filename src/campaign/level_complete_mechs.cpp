/*
 * Measures the distance from the marker to the played body on every update, writes it on the label
 * and runs the ending once when the body is close enough. `usingWolf`, set in start(), picks the
 * body, and `once` keeps the ending from starting twice. Campaign levels go on through
 * delayedComplete(), the final level through a fade and a scene change, while the scripted endings
 * skip the distance test and share endLevelNow(). Most effects run in their own step(), so an
 * unset reference costs that one effect and the sequence goes on.
 */
#include "campaign/level_complete_mechs.h"

#include <cmath>

#include "campaign/level_timer_system.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/kit/player_status.h"
#include "platform/render.h"
#include "platform/widgets.h"

namespace dw {

namespace goal_marker {

Ref<TextMesh> findLabel(const SceneObject& marker) {
  ObjRef first = marker.child(0);
  ObjRef text = first ? first->child(0) : ObjRef();
  return text ? text->getComponent<TextMesh>() : Ref<TextMesh>();
}

// std::lround rounds halves away from zero, so 2.5 m and 3.4 m both read "3 M": the label can show
// that figure shortly before the marker counts as reached.
std::string distanceText(float metres) { return std::to_string(std::lround(metres)) + " M"; }

// Needs `directionalLight` to be set; the callers in this file use it inside step(), where a
// failure skips only that use.
Ref<Light> sunLight(const LevelTimer_System& timer) { return timer.directionalLight->getComponent<Light>(); }

}  // namespace goal_marker

namespace {

using L = LevelComplete_Mechs;

// The levels played as the wolf; there the marker measures the wolf.
bool wolfLevel(int level) { return level == 9 || level == 17 || level == 25 || level == 30 || level == 35; }

constexpr int kFinalLevel = 36;
constexpr float kReachedWithin = 3;

}  // namespace

void LevelComplete_Mechs::reflect(TypeBuilder<L>& b) {
  DW_FIELD(b, L, fps_player);
  DW_FIELD(b, L, levelCompleteStuff);
  DW_FIELD(b, L, canvasObject);
  DW_FIELD(b, L, otherCamera);
  DW_FIELD(b, L, wolf_LevelComplete);
  DW_FIELD(b, L, levelCompleteFireDisplay);
  DW_FIELD(b, L, SmokeDisplay);
  DW_FIELD(b, L, wolf);
  DW_FIELD(b, L, FadeEffect);
  DW_FIELD(b, L, total_distance_Player);
  DW_FIELD(b, L, once);
  DW_FIELD(b, L, usingWolf);
  DW_FIELD(b, L, gsh);
  DW_FIELD(b, L, lts);

  DW_OP(b, L, levelComplete_Ambush);
  DW_OP(b, L, delayedComplete_Ambush);
  DW_OP(b, L, delayedComplete_GameComplete);
}
DW_REGISTER(LevelComplete_Mechs);

int LevelComplete_Mechs::level() const { return gsh ? gsh->selectedLevel_Prefs : 0; }

void LevelComplete_Mechs::awake() {
  label_ = goal_marker::findLabel(object());
  if (!label_) logDebug(object().path() + ": no distance label (first child's first child with a 3D text)");
}

// The objective canvas is looked up only when the level is neither a wolf level nor the final one;
// the others keep whatever `canvasObject` the scene gave them.
void LevelComplete_Mechs::start() {
  const int lv = level();
  usingWolf = wolfLevel(lv);
  if (!usingWolf && lv != kFinalLevel) startRoutine(delayedFind());
}

Routine LevelComplete_Mechs::delayedFind() {
  co_await waitSeconds(2);
  canvasObject = engine().find("Canvas_Objective");
}

void LevelComplete_Mechs::update() {
  // Without a body to measure there is nothing to reach.
  const bool measured = engine().guarded("distance", [&] {
    SceneObject& body = usingWolf ? *wolf : *fps_player;
    total_distance_Player = distance(body.position(), object().position());
  });
  if (!measured) return;
  if (label_) label_->setText(goal_marker::distanceText(total_distance_Player));
  // The limit is exclusive: 3.0 m does not count, 2.99 m does. The label is written before this
  // test, so it keeps following the distance after the ending has begun.
  if (total_distance_Player >= kReachedWithin || once) return;
  once = true;
  // The wolf of the end scenery shows from level 5 on; below that, and for level 0 when there is
  // no controller, it is switched off.
  step("wolf_LevelComplete", [&] { wolf_LevelComplete->setActive(level() >= 5); });
  step("levelCompleteFireDisplay", [&] { levelCompleteFireDisplay->setActive(true); });
  step("SmokeDisplay", [&] { SmokeDisplay->setActive(false); });
  if (level() != kFinalLevel) {
    startRoutine(delayedComplete());
  } else {
    step("FadeEffect", [&] { FadeEffect->setActive(true); });
    startRoutine(delayed_FadeComplete());
  }
}

// End of day: the sun sets fast (seen through the sunset camera while it
// still shines), then the level ends.
Routine LevelComplete_Mechs::delayedComplete() {
  step("hide buttons", [&] { gsh->hide_all_game_play_buttons(); });
  step("crosshair", [&] { fps_player->getComponent<PlayerStatus>()->crosshairEnabled = false; });
  step("timer", [&] {
    lts->limitTill_now = true;
    lts->toggle_sunlight = true;
  });
  // Can still be empty when the marker is reached before delayedFind() has finished its 2 s wait.
  if (canvasObject) step("canvasObject", [&] { canvasObject->setActive(false); });

  // Stays false when the light cannot be read, so the short branch without the sunset runs.
  bool sunShining = false;
  step("sun", [&] { sunShining = goal_marker::sunLight(*lts)->intensity() != 0; });
  if (sunShining) {
    step("otherCamera", [&] { otherCamera->setActive(true); });
    // The level table uses 0.7 to 3 here, and a smaller value turns the sun faster, so it drops
    // quickly during the 2 s wait.
    step("timer", [&] { lts->dividingFactor = 0.009f; });
    co_await waitSeconds(2);
  } else {
    step("otherCamera", [&] { otherCamera->setActive(false); });
    co_await waitSeconds(0.1);
  }

  step("timer", [&] { lts->limitTill_now = false; });
  step("sun", [&] { goal_marker::sunLight(*lts)->setIntensity(0); });
  step("otherCamera", [&] { otherCamera->setActive(false); });
  step("levelCompleteStuff", [&] { levelCompleteStuff->setActive(true); });
  step("player", [&] { fps_player->root()->setActive(false); });
  step("level complete", [&] { gsh->level_complete_dailoug(); });
  step("wolf", [&] { wolf->setActive(false); });
  // Kept last, because it switches off the object that owns this routine and update().
  gameObject()->setActive(false);
}

Routine LevelComplete_Mechs::delayed_FadeComplete() {
  co_await waitSeconds(2);
  engine().loadScene("Ending");
}

void LevelComplete_Mechs::levelComplete_Ambush() {
  step("wolf_LevelComplete", [&] { wolf_LevelComplete->setActive(false); });
  step("levelCompleteFireDisplay", [&] { levelCompleteFireDisplay->setActive(true); });
  step("SmokeDisplay", [&] { SmokeDisplay->setActive(false); });
  delayedComplete_Ambush();
}

void LevelComplete_Mechs::delayedComplete_Ambush() { endLevelNow(); }

void LevelComplete_Mechs::delayedComplete_GameComplete() {
  step("wolf_LevelComplete", [&] { wolf_LevelComplete->setActive(false); });
  endLevelNow();
}

// Has no waits and leaves the timer, the sun and the sunset camera alone, so the whole ending
// happens within the call.
void LevelComplete_Mechs::endLevelNow() {
  step("hide buttons", [&] { gsh->hide_all_game_play_buttons(); });
  step("crosshair", [&] { fps_player->getComponent<PlayerStatus>()->crosshairEnabled = false; });
  step("levelCompleteStuff", [&] { levelCompleteStuff->setActive(true); });
  step("player", [&] { fps_player->root()->setActive(false); });
  step("level complete", [&] { gsh->level_complete_dailoug(); });
  step("wolf", [&] { wolf->setActive(false); });
  gameObject()->setActive(false);
}

}  // namespace dw
