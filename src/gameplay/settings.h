// The settings dialog shared by the main menu and the gameplay scenes: the
// touch sensitivity and graphics quality sliders, the saved notice and the
// control-type switch. Each step that meets a missing object does nothing.
#pragma once

#include "platform/runtime.h"

namespace dw::settings {

// Sensitivity slider from the stored "Touch_Sensa" (default 6); quality slider
// from the stored "Graphics_QualitySettings" (4 → 3, 3 → 2, 1 → 1; any other
// value leaves it where it is).
void loadSliders(ObjRef sensitivitySlider, ObjRef qualitySlider);
// "Touch Sensitivity : " and the slider's value (a whole value without decimals).
void showSensitivity(ObjRef sensitivitySlider, ObjRef text);
// Stores both sliders (truncated) and applies the quality level of the slider
// position (1 → 1, 2 → 3, 3 → 4), storing the level itself.
void saveSliders(ObjRef sensitivitySlider, ObjRef qualitySlider);
// Shows the switch's joystick picture (child 0) or buttons picture (child 1)
// and stores "Controller_joystick" as "Yes" or "No".
void storeControlType(ObjRef switchObject, bool joystick);
// Shows the saved notice for 2 s.
Routine flashSaved(ObjRef notice);

}  // namespace dw::settings
