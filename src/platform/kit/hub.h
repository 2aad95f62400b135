// How the shooter kit reaches the level's gameplay controller without
// depending on it: the controller registers itself as the hub when created.
#pragma once

#include "platform/runtime.h"

namespace dw {

class GameplayHub {
 public:
  virtual ~GameplayHub() = default;
  virtual void bloodHitEffectManager() = 0;
  virtual void level_fail_dailoug() = 0;

  static void set(Component* hub);
  // The current scene's hub; null when there is none (or it is gone).
  static GameplayHub* get();
};

}  // namespace dw
