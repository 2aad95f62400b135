// The loading screen of the menu and the gameplay scenes: child 0 holds a
// sequence of images shown 0.2 s each (when "Using_MultiLoading" is "Yes"),
// child 1 a single image shown for 2 s.
#pragma once

#include "platform/runtime.h"

namespace dw {

// Shows the loading screen and switches it off at the end. A missing screen
// or image skips only its own step.
Routine showLoadingScreen(ObjRef screen);

}  // namespace dw
