/*
 * Plays the splash as a single routine that looks once a frame for a touch or the video's end;
 * both lead to the same scene load.
 */
#include "frontend/splash_video.h"

#include "platform/input.h"
#include "platform/services.h"

namespace dw {

void SplashVideo::reflect(TypeBuilder<SplashVideo>&) {}
DW_REGISTER(SplashVideo);

void SplashVideo::start() { startRoutine(playSplash()); }

Routine SplashVideo::playSplash() {
  services().playVideo("Orvik.mp4");
  while (services().videoPlaying()) {
    if (engine().input().touchCount() > 0) {
      services().stopVideo();
      break;
    }
    co_await nextFrame();
  }
  engine().loadScene("Main_Menu", true);
}

}  // namespace dw
