/*
 * A coroutine that picks one of two loading displays by a stored preference, waits while it shows,
 * then hides the screen.
 */
#include "gameplay/loading_screen.h"

#include "platform/prefs.h"

namespace dw {

Routine showLoadingScreen(ObjRef screen) {
  Engine& e = engine();
  if (e.prefs().getString("Using_MultiLoading") != "Yes") {
    e.guarded("loading screen", [&] {
      screen->child(1)->setActive(true);
      screen->setActive(true);
    });
    co_await waitSeconds(2);
  } else {
    ObjRef sequence;
    e.guarded("loading screen", [&] {
      screen->setActive(true);
      screen->child(0)->setActive(true);
      sequence = screen->child(0);
    });
    // If the lookup above failed, sequence is empty and the loop is skipped; five images would
    // take about 1 second.
    for (int i = 0; sequence && i < sequence->childCount(); ++i) {
      e.guarded("loading image", [&] { sequence->child(i)->setActive(true); });
      co_await waitSeconds(0.2);
    }
  }
  e.guarded("loading screen", [&] { screen->setActive(false); });
}

}  // namespace dw
