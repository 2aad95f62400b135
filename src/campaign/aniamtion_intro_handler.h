// The story intro of the scene "Intro": the plane's last moments told with
// voice lines, an explosion and a fade (7 s), then the campaign scene.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Aniamtion_IntroHandler : public Component {
 public:
  ObjRef explosionEffect;
  ObjRef voiceOvers_makeIt;  // each voice object carries its audio source
  ObjRef voiceOvers_explosion;
  ObjRef voiceOvers_mayday;
  ObjRef fadeEffect;  // animator flags "fadeIn" and "fadeOut"
  ObjRef explosionEffectSound;

  static void reflect(TypeBuilder<Aniamtion_IntroHandler>& b);

  void start() override;

  Routine delayedAniamtionStuff();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  void play(const ObjRef& voice, const char* what);
};

}  // namespace dw
