/*
 * Runs the day by moving the sun and fading its light in update, which does nothing until
 * limitTill_now is set. levelTiming_System sets that flag after a wait; awake starts it in the
 * endless modes and callDay_lightSystem starts it on request. Each frame adjusts the light from
 * the current pitch first and turns the sun afterwards. The light, the pitch and the accumulated
 * turn are cached per sun object, so exchanging the sun renews them.
 */
#include "campaign/level_timer_system.h"

#include <cmath>

#include "gameplay/gameplay_script_handler.h"
#include "platform/render.h"

namespace dw {

using T = LevelTimer_System;

void LevelTimer_System::reflect(TypeBuilder<T>& b) {
  b.quietUpdates();  // marks itself where its update writes
  DW_FIELD(b, T, directionalLight);
  DW_FIELD(b, T, directionalLight_Rotation_TimingLevel);
  DW_FIELD(b, T, angleLimiter);
  DW_FIELD(b, T, dividingFactor);
  DW_FIELD(b, T, multiplyingFactor);
  DW_FIELD(b, T, factor_ForIntensity);
  DW_FIELD(b, T, factor_ForNight);
  DW_FIELD(b, T, dayLight_Delay);
  DW_FIELD(b, T, limitTill_now);
  DW_FIELD(b, T, toggle_sunlight);
  DW_FIELD(b, T, once);
  DW_FIELD(b, T, inDelayMode);
  DW_FIELD(b, T, gsh);
  DW_OP(b, T, callDay_lightSystem);
}
DW_REGISTER(LevelTimer_System);

void LevelTimer_System::awake() {
  // The endless modes start by themselves; the campaign waits for the level setup.
  engine().guarded("LevelTimer_System start", [&] {
    if (!gsh->campaign_system) startRoutine(levelTiming_System());
  });
}

void LevelTimer_System::callDay_lightSystem() { startRoutine(levelTiming_System()); }

Routine LevelTimer_System::levelTiming_System() {
  co_await waitSeconds(directionalLight_Rotation_TimingLevel);
  limitTill_now = true;
}

Routine LevelTimer_System::levelTiming_System_Delay() {
  limitTill_now = false;
  co_await waitSeconds(dayLight_Delay);
  limitTill_now = true;
  toggle_sunlight = true;
}

void LevelTimer_System::update() {
  if (!limitTill_now) return;
  Engine& e = engine();
  e.guarded("sun light", [&] {
    SceneObject& sun = *directionalLight;
    const float x = sunPitch(sun);
    Light& light = sunLight();
    // With a limit of 90, a pitch of 89 brightens and 90 dims. The negated test also sends a pitch
    // that is not a number to dimming, and toggle_sunlight dims at any pitch.
    if (!(x < angleLimiter) || toggle_sunlight) {
      light.setIntensity(light.intensity() - factor_ForNight);  // stored as 0 at the bottom
      // Clearing the flag takes effect from the next frame; the turn below still runs once.
      // toggle_sunlight stays set, so a later restart goes on fading.
      if (light.intensity() == 0 && toggle_sunlight) {
        markChanged();
        limitTill_now = false;
      }
    } else if (light.intensity() < 1) {
      light.setIntensity(light.intensity() + factor_ForIntensity);
    }
  });
  e.guarded("sun turn", [&] {
    // A zero factor would turn the sun by an infinite angle; it stands still instead.
    if (dividingFactor != 0) turnSun(*directionalLight, static_cast<double>(e.deltaTime()) / dividingFactor);
  });
  e.guarded("sun pause", [&] {
    if (gsh.read().campaign_system) return;
    if (sunPitch(*directionalLight) == angleLimiter) startRoutine(levelTiming_System_Delay());
  });
}

Light& LevelTimer_System::sunLight() {
  if (directionalLight.id() != lightOf_ || !light_) {
    light_ = directionalLight->getComponent<Light>();
    lightOf_ = directionalLight.id();
  }
  return *light_;
}

float LevelTimer_System::sunPitch(const SceneObject& sun) {
  if (sun.id() != pitchOf_ || sun.transformVersion() != pitchVersion_) {
    pitchOf_ = sun.id();
    pitchVersion_ = sun.transformVersion();
    pitch_ = sun.rotation().pitch();
  }
  return pitch_;
}

void LevelTimer_System::turnSun(SceneObject& sun, double degrees) {
  // A rotation that differs from the last one written means something else moved the sun, so
  // counting restarts at 0 from there.
  if (sun.id() != turnOf_ || !(sun.localRotation() == lastWritten_)) {
    turnOf_ = sun.id();
    turnBase_ = sun.localRotation();
    turned_ = 0;
  }
  turned_ = fmod360(turned_ + degrees);
  sun.setLocalRotation(turnBase_ * Quat::axisAngle({1, 0, 0}, static_cast<float>(turned_)));
  // Read back rather than computed, so that the comparison above sees exactly what the object
  // stores.
  lastWritten_ = sun.localRotation();
}

}  // namespace dw
