/*
 * Moves settings between the preference store and the widgets. loadSliders() and saveSliders()
 * translate in opposite directions between quality slider positions 1, 2, 3 and quality levels 1,
 * 3, 4, so the two mappings must change together. Widget lookups run in guarded steps, so a
 * missing object ends its own step and the following ones still run.
 */
#include "gameplay/settings.h"

#include <cmath>

#include "platform/prefs.h"
#include "platform/services.h"
#include "platform/widgets.h"

namespace dw::settings {

namespace {

std::string sliderText(float v) {
  // Whole values return here because trimming "6.000000" would leave "6."; 6.5 becomes "6.500000"
  // and is cut to "6.5".
  if (v == std::floor(v)) return std::to_string(static_cast<long long>(v));
  std::string s = std::to_string(v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

}  // namespace

void loadSliders(ObjRef sensitivitySlider, ObjRef qualitySlider) {
  Engine& e = engine();
  e.guarded("touchSensitivity_slider", [&] {
    sensitivitySlider->getComponent<Slider>()->setValue(static_cast<float>(e.prefs().getInt("Touch_Sensa", 6)));
  });
  e.guarded("graphicsQuality_Level_slider", [&] {
    // With nothing stored, the default level 4 puts the slider at position 3.
    const int stored = e.prefs().getInt("Graphics_QualitySettings", 4);
    Slider& s = *qualitySlider->getComponent<Slider>();
    if (stored == 4) s.setValue(3);
    if (stored == 3) s.setValue(2);
    if (stored == 1) s.setValue(1);
  });
}

void showSensitivity(ObjRef sensitivitySlider, ObjRef text) {
  engine().guarded("touchSen_Update", [&] {
    const float v = sensitivitySlider->getComponent<Slider>()->value();
    text->getComponent<Text>()->setText("Touch Sensitivity : " + sliderText(v));
  });
}

void saveSliders(ObjRef sensitivitySlider, ObjRef qualitySlider) {
  Engine& e = engine();
  PrefStore& prefs = e.prefs();
  e.guarded("touchSensitivity_slider", [&] {
    prefs.setInt("Touch_Sensa", static_cast<int32_t>(sensitivitySlider->getComponent<Slider>()->value()));
  });
  e.guarded("graphicsQuality_Level_slider", [&] {
    prefs.setInt("Graphics_QualitySettings", static_cast<int32_t>(qualitySlider->getComponent<Slider>()->value()));
    const int position = prefs.getInt("Graphics_QualitySettings");
    // The raw position was stored just above and is now replaced by its level: position 2 becomes
    // 3, which loadSliders() turns back into 2.
    const int quality = position == 1 ? 1 : position == 2 ? 3 : position == 3 ? 4 : 0;
    if (quality > 0) {
      services().setQualityLevel(quality);
      prefs.setInt("Graphics_QualitySettings", quality);
    }
  });
}

void storeControlType(ObjRef switchObject, bool joystick) {
  engine().guarded("button_object", [&] {
    switchObject->child(0)->setActive(joystick);
    switchObject->child(1)->setActive(!joystick);
  });
  // Outside the guarded step, so the choice is stored even when the switch object is missing.
  engine().prefs().setString("Controller_joystick", joystick ? "Yes" : "No");
}

Routine flashSaved(ObjRef notice) {
  engine().guarded("settingSaved_text", [&] { notice->setActive(true); });
  co_await waitSeconds(2);
  engine().guarded("settingSaved_text", [&] { notice->setActive(false); });
}

}  // namespace dw::settings
