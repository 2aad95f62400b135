// One-shot sounds at a point in the world: each plays on a temporary object
// "TempAudio" that lives exactly the clip's length (whatever the pitch), then
// is destroyed. Callers reach the scene's player through `instance`.
#pragma once

#include "platform/audio.h"

namespace dw {

class PlayAudioAtPos : public Component {
 public:
  // The most recently created one; missing when there is none.
  static inline Ref<PlayAudioAtPos> instance;

  static void reflect(TypeBuilder<PlayAudioAtPos>& b);
  void awake() override;

  // Plays `clip` once at `pos` with volume `vol`, spatial blend `blend` (0
  // flat, 1 fully positional) and `pitch`; returns the source it created.
  Ref<AudioSource> PlayClipAt(ClipRef clip, Vec3 pos, float vol, float blend, float pitch);
};

}  // namespace dw
