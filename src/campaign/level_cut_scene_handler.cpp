/*
 * Leaves the timing to its caller: cutScenes_Start() only looks the level up in a list,
 * initialize_CutScene() switches on the actor and the camera and puts them at their start points,
 * and aniamtionCompleted() switches both off again. Nothing here ends the scene by itself, so the
 * last call has to come from outside. The voice line runs in its own routine beside the animation.
 */
#include "campaign/level_cut_scene_handler.h"

#include "gameplay/gameplay_script_handler.h"
#include "platform/animation.h"
#include "platform/audio.h"

namespace dw {

using C = LevelCut_Scene_Handler;

namespace {
// Entry 0 of a list; an empty list reads as a missing object.
ObjRef first(const std::vector<ObjRef>& list) { return list.empty() ? ObjRef() : list.front(); }
}  // namespace

void LevelCut_Scene_Handler::reflect(TypeBuilder<C>& b) {
  DW_FIELD(b, C, cutScene_Start_Level);
  DW_FIELD(b, C, gsh);
  DW_FIELD(b, C, cutScene_StartingPosition);
  DW_FIELD(b, C, cutScene_StartingPosition_Camera);
  DW_FIELD(b, C, cutScene_Object);
  DW_FIELD(b, C, cutScene_Camera);
  DW_FIELD(b, C, shelter);

  DW_OP(b, C, cutScenes_Start);
  DW_OP(b, C, initialize_CutScene);
  DW_OP(b, C, aniamtionCompleted);
}
DW_REGISTER(LevelCut_Scene_Handler);

int LevelCut_Scene_Handler::level() const { return gsh ? gsh->selectedLevel_Prefs : 0; }

void LevelCut_Scene_Handler::awake() {
  if (AudioSource* line = shelter.get()) line->traceField = "shelter";
}

bool LevelCut_Scene_Handler::cutScenes_Start() {
  const int lv = level();
  for (int32_t entry : cutScene_Start_Level)
    if (entry == lv) return true;
  return false;
}

void LevelCut_Scene_Handler::initialize_CutScene() {
  if (level() != 1) return;
  // Started ahead of the steps below, so its wait counts from the opening of the scene and does
  // not depend on the actor or the camera being set.
  startRoutine(delayed_VoiceOver());
  step("cutScene_Object", [&] {
    cutScene_Object->setActive(true);
    cutScene_Object->getComponent<Animator>()->setBool("Level1_Starting_CutScene", true);
  });
  step("cutScene_Camera", [&] { cutScene_Camera->setActive(true); });
  step("actor start", [&] { cutScene_Object->setPosition(first(cutScene_StartingPosition)->position()); });
  step("camera start", [&] {
    // With an empty list the step stops here and the camera keeps its own placement. Unlike the
    // actor, which gets only a position, the camera also takes the angles.
    SceneObject& from = *first(cutScene_StartingPosition_Camera);
    cutScene_Camera->setPosition(from.position());
    cutScene_Camera->setEulerAngles(from.eulerAngles());
  });
}

void LevelCut_Scene_Handler::aniamtionCompleted() {
  step("cutScene_Object", [&] { cutScene_Object->setActive(false); });
  step("cutScene_Camera", [&] { cutScene_Camera->setActive(false); });
}

Routine LevelCut_Scene_Handler::delayed_VoiceOver() {
  co_await waitSeconds(9);
  step("shelter", [&] { shelter->Play(); });
}

}  // namespace dw
