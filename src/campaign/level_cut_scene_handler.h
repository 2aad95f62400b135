// The opening cut scenes of the campaign. Level 1 opens with an animated
// sequence seen through its own camera; 9 s into it the `shelter` line plays.
// The gameplay controller asks whether the level has one, starts it after the
// loading screen and closes it when the hand-over (Aniamtion_Completion_Event)
// comes.
#pragma once

#include <vector>

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class AudioSource;

class LevelCut_Scene_Handler : public Component {
 public:
  std::vector<int32_t> cutScene_Start_Level;  // the levels that open with a cut scene
  Ref<Gameplay_Script_Handler> gsh;
  std::vector<ObjRef> cutScene_StartingPosition;         // entry 0: where the actor starts
  std::vector<ObjRef> cutScene_StartingPosition_Camera;  // entry 0: the camera's start and orientation
  ObjRef cutScene_Object;                                // the actor; its animator has "Level1_Starting_CutScene"
  ObjRef cutScene_Camera;
  Ref<AudioSource> shelter;

  static void reflect(TypeBuilder<LevelCut_Scene_Handler>& b);

  void awake() override;

  // Whether the current level opens with a cut scene.
  bool cutScenes_Start();
  // Starts the level-1 cut scene; nothing in other levels.
  void initialize_CutScene();
  // Switches the actor and the cut-scene camera off.
  void aniamtionCompleted();

  Routine delayed_VoiceOver();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  int level() const;
};

}  // namespace dw
