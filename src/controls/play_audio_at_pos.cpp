#include "controls/play_audio_at_pos.h"

namespace dw {

void PlayAudioAtPos::reflect(TypeBuilder<PlayAudioAtPos>& b) { DW_OP(b, PlayAudioAtPos, PlayClipAt); }
DW_REGISTER(PlayAudioAtPos);

void PlayAudioAtPos::awake() { instance = this; }

Ref<AudioSource> PlayAudioAtPos::PlayClipAt(ClipRef clip, Vec3 pos, float vol, float blend, float pitch) {
  Engine& e = engine();
  ObjRef temp = e.createObject("TempAudio");
  temp->setPosition(pos);
  Ref<AudioSource> source = temp->addComponent<AudioSource>();
  AudioSource& s = *source;
  s.clip = clip;
  s.spatialBlend = blend;
  s.volume = vol;
  s.pitch = pitch;
  s.Play();
  // The length as written in the clip table (1.6, not 1.6f), as timed waits take it.
  e.destroy(temp, clip ? waitSeconds(clip->length).seconds : 0.0);
  return source;
}

}  // namespace dw
