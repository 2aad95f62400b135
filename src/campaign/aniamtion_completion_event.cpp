/*
 * Waits a tenth of a second after the animation ends, then has the gameplay controller show the
 * objective, notes in level 1 that the cut scene was watched, and hides the skip button.
 */
#include "campaign/aniamtion_completion_event.h"

#include "gameplay/gameplay_script_handler.h"
#include "platform/prefs.h"

namespace dw {

using A = Aniamtion_Completion_Event;

void Aniamtion_Completion_Event::reflect(TypeBuilder<A>& b) {
  DW_FIELD(b, A, gsh);
  DW_FIELD(b, A, skipButton);
  DW_OP(b, A, Aniamtion_Completed_Event);
}
DW_REGISTER(Aniamtion_Completion_Event);

// Without a controller the level is 0, so the level 1 branches are skipped.
int Aniamtion_Completion_Event::level() const { return gsh ? gsh->selectedLevel_Prefs : 0; }

void Aniamtion_Completion_Event::start() {
  if (engine().prefs().getInt("cutScene_level1") == 1 && level() == 1)
    step("skipButton", [&] { skipButton->setActive(true); });
}

void Aniamtion_Completion_Event::Aniamtion_Completed_Event() { startRoutine(delayed_AnimationEvent()); }

Routine Aniamtion_Completion_Event::delayed_AnimationEvent() {
  co_await waitSeconds(0.1);
  step("hand-over", [&] { gsh->display_objective_dailoug(); });
  // start() reads this preference the next time level 1 is set up.
  if (level() == 1) engine().prefs().setInt("cutScene_level1", 1);
  step("skipButton", [&] { skipButton->setActive(false); });
}

}  // namespace dw
