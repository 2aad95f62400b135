// The splash scene: plays the intro video full screen (a touch cancels it),
// then loads "Main_Menu" in the background.
#pragma once

#include "platform/runtime.h"

namespace dw {

class SplashVideo : public Component {
 public:
  static void reflect(TypeBuilder<SplashVideo>& b);

  void start() override;

  Routine playSplash();
};

}  // namespace dw
