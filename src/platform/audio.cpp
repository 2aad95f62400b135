/*
 * Works out what a source is playing from anchors in game time, with no position counted up per
 * frame. Play and PlayOneShot start voices at now() and wake the media advance, which drops
 * finished one-shots and marks the component as changed; queries compute positions on demand. An
 * anchor holds for a single rate, so Play, PlayOneShot, Pause and setTime call sync() to fold in a
 * changed pitch before they go on.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace dw {

double AudioSource::now() const { return paused_ ? pausedAt_ : engine().time(); }

// Rebases the voices whose rate differs from the pitch (see animation.h).
void AudioSource::sync() {
  // A pitch changed during a pause waits for the first sync after UnPause.
  if (paused_) return;
  double t = now(), r = pitch;
  // Rebasing keeps the position reached so far: 2 s into a clip at pitch 1, a change to 2 gives 4
  // one second later, where setting the rate alone would give 6.
  if (playing_ && main_.rate != r) main_.rebase(t, r);
  for (Voice& v : oneShots_)
    if (v.rate != r) v.rebase(t, r);
}

void AudioSource::prune(double t) {
  // Passes false because `loop` applies to the main clip alone; a one-shot on a looping source
  // still ends.
  oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(), [&](const Voice& v) { return !v.alive(t, false); }),
                  oneShots_.end());
}

void AudioSource::trace(ClipRef c) {
  Engine& e = engine();
  if (!e.tracing()) return;
  TraceEvent ev = traceEvent("audio");
  ev.with("object", object().path()).with("clip", c ? c->name : std::string());
  if (!traceField.empty()) ev.with("field", traceField);
  e.emit(std::move(ev));
}

void AudioSource::Play() {
  trace(clip);
  UnPause();
  sync();
  // With no clip set this ends the main clip, while one-shots carry on.
  playing_ = clip != nullptr;
  main_.clip = clip;
  wake();
  main_.begin(now(), pitch);
}

void AudioSource::PlayOneShot(ClipRef c, float) {
  // Traced before the null check, so a request without a clip still shows up.
  trace(c);
  if (!c) return;
  sync();
  prune(now());
  Voice& v = oneShots_.emplace_back();
  v.clip = c;
  // During a pause now() stands at the pause time, so the voice waits at its start until UnPause.
  v.begin(now(), pitch);
  wake();
}

void AudioSource::Pause() {
  if (paused_) return;
  // Has to precede setting paused_, since sync() does nothing once that is set.
  sync();
  pausedAt_ = engine().time();
  paused_ = true;
}

void AudioSource::UnPause() {
  if (!paused_) return;
  double shift = engine().time() - pausedAt_;
  paused_ = false;
  // Started at 10, paused at 12 and resumed at 15, the anchor moves to 13 and the position is
  // still 2.
  main_.anchor += shift;
  for (Voice& v : oneShots_) v.anchor += shift;
  wake();
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  oneShots_.clear();
}

bool AudioSource::isPlaying() const {
  if (paused_) return false;
  double t = now();
  // A swapped `clip` reads as stopped at once, before the advance clears playing_.
  if (playing_ && clip == main_.clip && main_.alive(t, loop)) return true;
  return std::any_of(oneShots_.begin(), oneShots_.end(), [&](const Voice& v) { return v.alive(t, false); });
}

float AudioSource::time() const {
  double t = now();
  if (!playing_ || clip != main_.clip || !main_.alive(t, loop)) return 0;
  double p = main_.position(t), len = main_.length();
  if (loop) {
    if (len <= 0) return 0;
    p = std::fmod(p, len);
    // fmod keeps the sign, so backwards play at -1 in a 4 s loop reads as 3.
    if (p < 0) p += len;
    return static_cast<float>(p);
  }
  return static_cast<float>(std::clamp(p, 0.0, len));
}

void AudioSource::setTime(float t) {
  // playing_ stays set after a clip runs out, so moving the time back makes it sound again.
  if (!playing_) return;
  sync();
  main_.anchorPos = t;
  main_.anchor = now();
}

void AudioSource::onEnable() {
  enlist(*this);
  if (playOnAwake && clip) Play();
}

void AudioSource::onDisable() {
  Stop();
  delist();
}

void AudioSource::advanceMedia(double) {
  // Its time and playing flag move on while it sounds, and once more as it
  // falls silent (then they stand at 0 and false). Found out only when it
  // is not marked already; then taken as sounding, to be found out later.
  if (marked()) {
    sounding_ = true;
  } else {
    const bool sounding = isPlaying();
    if (sounding || sounding_) markChanged();
    sounding_ = sounding;
  }
  // Makes the stop final: putting the old clip back later does not resume it.
  if (playing_ && clip != main_.clip) playing_ = false;
  sync();
  if (!oneShots_.empty()) prune(now());
}

void AudioSource::setPlaying(bool on) {
  // A copy made by instantiate does not play because its original does.
  if (engine().constructing()) return;
  if (!on)
    Stop();
  else if (!isPlaying())
    Play();
}

std::string AudioSource::rolloffText() const {
  switch (rolloff) {
    case AudioRolloff::Logarithmic: return "logarithmic";
    case AudioRolloff::Linear: return "linear";
    case AudioRolloff::Custom: return "custom";
  }
  return "logarithmic";
}

// Takes names in any case or the enum's number; anything else keeps the current value.
void AudioSource::setRolloffText(std::string mode) {
  std::string m;
  for (char c : mode) m += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (m == "logarithmic" || m == "0")
    rolloff = AudioRolloff::Logarithmic;
  else if (m == "linear" || m == "1")
    rolloff = AudioRolloff::Linear;
  else if (m == "custom" || m == "2")
    rolloff = AudioRolloff::Custom;
  else if (Engine* e = Engine::currentOrNull())
    e->log(LogLevel::Warning, "AudioSource: unknown roll-off '" + mode + "'; kept " + rolloffText());
}

void AudioSource::reflect(TypeBuilder<AudioSource>& b) {
  DW_FIELD(b, AudioSource, clip);
  DW_FIELD(b, AudioSource, volume);
  DW_FIELD(b, AudioSource, pitch);
  DW_FIELD(b, AudioSource, loop);
  DW_FIELD(b, AudioSource, playOnAwake);
  DW_FIELD(b, AudioSource, spatialBlend);
  DW_FIELD(b, AudioSource, minDistance);
  DW_FIELD(b, AudioSource, maxDistance);
  b.property("rolloff", &AudioSource::rolloffText, &AudioSource::setRolloffText).shownFrom(&AudioSource::rolloff);
  DW_FIELD(b, AudioSource, mute);
  DW_FIELD(b, AudioSource, dopplerLevel);
  DW_FIELD(b, AudioSource, bypassEffects);
  DW_FIELD(b, AudioSource, bypassListenerEffects);
  DW_FIELD(b, AudioSource, bypassReverbZones);
  b.property("isPlaying", &AudioSource::isPlaying, &AudioSource::setPlaying);
  b.property("time", &AudioSource::time, &AudioSource::setTime);
  DW_OP(b, AudioSource, Play);
  b.op("PlayOneShot", &AudioSource::playOneShotOp);
  DW_OP(b, AudioSource, Pause);
  DW_OP(b, AudioSource, UnPause);
  DW_OP(b, AudioSource, Stop);
}
DW_REGISTER(AudioSource);

}  // namespace dw
