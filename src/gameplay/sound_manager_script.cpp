/*
 * Switches the clip of one music player and starts, pauses or stops that player and a few effect
 * players, each found by its fixed place in a list. The methods reach players through source(), so
 * an absent one turns the call into a no-op. Choosing a clip and playing it are separate steps:
 * gp_Fight and gp_idle set the clip and leave starting to resumeGP.
 */
#include "gameplay/sound_manager_script.h"

#include "platform/audio.h"

namespace dw {

using S = SoundManager_Script;

void SoundManager_Script::reflect(TypeBuilder<S>& b) {
  DW_FIELD(b, S, audioSource);
  DW_FIELD(b, S, clips);
  DW_OP(b, S, gp_Fight);
  DW_OP(b, S, gp_idle);
  DW_OP(b, S, resumeGP);
  DW_OP(b, S, pauseGP);
  DW_OP(b, S, stopGP);
  DW_OP(b, S, gp_zombieSeen_Night);
  DW_OP(b, S, gp_NightBg);
  DW_OP(b, S, bullRage);
  DW_OP(b, S, levelComplete);
  DW_OP(b, S, levelfail);
  DW_OP(b, S, wolfPlaying);
}
DW_REGISTER(SoundManager_Script);

// A missing entry or source does nothing.
AudioSource* SoundManager_Script::source(size_t i) const {
  // An index past the list is logged, but an entry that exists and is unset comes back as null
  // without a log, so callers test the pointer either way.
  if (i >= audioSource.size()) {
    logDebug("SoundManager_Script: no audio source " + std::to_string(i));
    return nullptr;
  }
  return audioSource[i].get();
}

void SoundManager_Script::setMusic(size_t clip) {
  if (AudioSource* s = source(0); s && clip < clips.size()) s->clip = clips[clip];
}

void SoundManager_Script::gp_Fight() { setMusic(0); }
void SoundManager_Script::gp_idle() { setMusic(1); }
void SoundManager_Script::resumeGP() {
  if (auto* s = source(0)) s->Play();
}
void SoundManager_Script::pauseGP() {
  if (auto* s = source(0)) s->Pause();
}
void SoundManager_Script::stopGP() {
  if (auto* s = source(0)) s->Stop();
}
void SoundManager_Script::gp_zombieSeen_Night() {
  // The clip is set before resumeGP, so Play starts the fight clip and not the previous one.
  setMusic(0);
  if (auto* s = source(6)) s->Play();
  resumeGP();
}
void SoundManager_Script::gp_NightBg() {
  if (auto* s = source(6)) s->Play();
}
void SoundManager_Script::bullRage() {
  if (auto* s = source(3)) s->Play();
}
void SoundManager_Script::levelComplete() {
  stopGP();
  if (auto* s = source(2)) s->Play();
}
void SoundManager_Script::levelfail() {
  stopGP();
  if (auto* s = source(1)) s->Play();
}
void SoundManager_Script::wolfPlaying() {
  if (auto* s = source(8)) s->Play();
}

}  // namespace dw
