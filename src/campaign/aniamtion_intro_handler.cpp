/*
 * Runs the intro as a single routine begun in start(), in which waits space out the voice lines,
 * explosion and fade before Level1 is loaded.
 */
#include "campaign/aniamtion_intro_handler.h"

#include "platform/animation.h"
#include "platform/audio.h"

namespace dw {

using I = Aniamtion_IntroHandler;

void Aniamtion_IntroHandler::reflect(TypeBuilder<I>& b) {
  DW_FIELD(b, I, explosionEffect);
  DW_FIELD(b, I, voiceOvers_makeIt);
  DW_FIELD(b, I, voiceOvers_explosion);
  DW_FIELD(b, I, voiceOvers_mayday);
  DW_FIELD(b, I, fadeEffect);
  DW_FIELD(b, I, explosionEffectSound);
}
DW_REGISTER(Aniamtion_IntroHandler);

void Aniamtion_IntroHandler::start() { startRoutine(delayedAniamtionStuff()); }

// The audio source is looked up inside the guarded call as well, under the name passed in what.
void Aniamtion_IntroHandler::play(const ObjRef& voice, const char* what) {
  step(what, [&] { voice->getComponent<AudioSource>()->Play(); });
}

// Counted from the start, the beats fall at 2, 4, 5 and 7 seconds.
Routine Aniamtion_IntroHandler::delayedAniamtionStuff() {
  co_await waitSeconds(2);
  play(voiceOvers_makeIt, "voiceOvers_makeIt");
  co_await waitSeconds(2);
  play(voiceOvers_explosion, "voiceOvers_explosion");
  step("explosionEffect", [&] { explosionEffect->setActive(true); });
  co_await waitSeconds(1);
  play(voiceOvers_mayday, "voiceOvers_mayday");
  step("fadeEffect", [&] {
    Animator& fade = *fadeEffect->getComponent<Animator>();
    // fadeIn is cleared before fadeOut is set, so the animator does not hold both flags at once.
    fade.setBool("fadeIn", false);
    fade.setBool("fadeOut", true);
  });
  co_await waitSeconds(2);
  play(explosionEffectSound, "explosionEffectSound");
  engine().loadScene("Level1");
}

}  // namespace dw
