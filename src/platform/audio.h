// Audio sources. Nothing is heard: a source knows what it plays and for how
// long, in game time, and reports each play in the trace.
#pragma once

#include <string>
#include <vector>

#include "platform/animation.h"

namespace dw {

enum class AudioRolloff : uint8_t { Logarithmic, Linear, Custom };

// Playback runs in game time (scaled; frozen by a tiny time scale) at
// `pitch` clip seconds per second: a clip of length L plays for L / pitch
// seconds. A negative pitch plays backwards from the clip's end; pitch 0
// holds it. Pitch is picked up as animation rates are (see animation.h).
// Changing `clip` while it plays stops it. Switching the source off stops
// it. Pause freezes the clip and its one-shots (not playing while paused);
// UnPause goes on from there; Play starts the clip from the beginning.
// Play does not wait for the source to be switched on (a source on an
// object that is still being activated plays at once).
//
// `playOnAwake` defaults to false, as in our content: a source plays only
// when something plays it. With it set, the source plays each time it is
// switched on.
class AudioSource : public Component, public detail::MediaPlayer {
 public:
  ClipRef clip = nullptr;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool playOnAwake = false;
  float spatialBlend = 0;  // 0 flat, 1 fully positional
  float minDistance = 1;
  float maxDistance = 500;
  AudioRolloff rolloff = AudioRolloff::Logarithmic;
  bool mute = false;
  float dopplerLevel = 1;
  bool bypassEffects = false;
  bool bypassListenerEffects = false;
  bool bypassReverbZones = false;
  // Not reflected. Set by game code on voice-line sources: each play's trace
  // event then carries `field` with this name.
  std::string traceField;

  // Each Play and PlayOneShot emits trace event `audio` with `object`, `clip`
  // (its name, "" without one) and, when traceField is set, `field`.
  void Play();
  void PlayOneShot(ClipRef c, float volumeScale = 1);
  void Pause();
  void UnPause();
  void Stop();
  // The clip or a one-shot is playing (false while paused).
  bool isPlaying() const;
  // Position in the clip in seconds (0 when it is not playing).
  float time() const;
  void setTime(float t);

  void onEnable() override;
  void onDisable() override;
  void advanceMedia(double now) override;
  bool needsAdvance() const override { return !paused_ && (playing_ || !oneShots_.empty()); }

  static void reflect(TypeBuilder<AudioSource>& b);

 private:
  struct Voice {
    ClipRef clip = nullptr;
    double anchor = 0, anchorPos = 0, rate = 1;
    double length() const { return clip ? clip->length : 0.0; }
    double position(double t) const { return anchorPos + (t - anchor) * rate; }
    void begin(double t, double r) {
      rate = r;
      anchor = t;
      anchorPos = r < 0 ? length() : 0;
    }
    void rebase(double t, double r) {
      anchorPos = position(t);
      anchor = t;
      rate = r;
    }
    bool alive(double t, bool looping) const {
      if (!clip) return false;
      if (looping) return true;
      double p = position(t);
      return rate >= 0 ? p < length() : p > 0;
    }
  };

  double now() const;
  void sync();
  void prune(double t);
  void trace(ClipRef c);

  // Reflection shims.
  void setPlaying(bool on);
  std::string rolloffText() const;
  void setRolloffText(std::string mode);
  void playOneShotOp(ClipRef c) { PlayOneShot(c); }

  bool playing_ = false;  // the main clip was started and not stopped
  bool paused_ = false;
  bool sounding_ = false;  // whether it played at the last media step
  double pausedAt_ = 0;  // game time of the Pause
  Voice main_;
  std::vector<Voice> oneShots_;
};

}  // namespace dw
