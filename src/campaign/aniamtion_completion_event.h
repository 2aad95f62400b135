// Receives the end of a level's opening animation (in level 1, the cut
// scene's end event, or the skip button) and hands the level over to the
// gameplay controller. The skip button is offered in level 1 once the cut
// scene has been watched ("cutScene_level1" is 1).
#pragma once

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;

class Aniamtion_Completion_Event : public Component {
 public:
  Ref<Gameplay_Script_Handler> gsh;
  ObjRef skipButton;

  static void reflect(TypeBuilder<Aniamtion_Completion_Event>& b);

  void start() override;

  // The animation's end event and the skip button's handler.
  void Aniamtion_Completed_Event();

  Routine delayed_AnimationEvent();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  int level() const;
};

}  // namespace dw
