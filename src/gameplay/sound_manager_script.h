// The level's music and ambience: which clip the gameplay music plays and
// which of the players run.
#pragma once

#include "platform/runtime.h"

namespace dw {

class AudioSource;

class SoundManager_Script : public Component {
 public:
  // 0 gameplay music, 1 level failed, 2 level complete, 3 bull's rage,
  // 6 night ambience and sting, 8 the wolf at play.
  std::vector<Ref<AudioSource>> audioSource;
  // 0 fight (and night) music, 1 calm music.
  std::vector<ClipRef> clips;

  static void reflect(TypeBuilder<SoundManager_Script>& b);

  void gp_Fight();
  void gp_idle();
  void resumeGP();
  void pauseGP();
  void stopGP();
  void gp_zombieSeen_Night();
  void gp_NightBg();
  void bullRage();
  void levelComplete();
  void levelfail();
  void wolfPlaying();

 private:
  AudioSource* source(size_t i) const;
  void setMusic(size_t clip);
};

}  // namespace dw
