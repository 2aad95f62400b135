/*
 * Copies the zoom input into a flag each frame and places the weapon holder at its rest position
 * plus the current dip.
 */
#include "platform/kit/sights.h"

#include "controls/input_control.h"

namespace dw {

void SightsControl::reflect(TypeBuilder<SightsControl>& b) {
  b.quietUpdates();  // marks itself where its update writes
  DW_FIELD(b, SightsControl, inputControl);
  DW_FIELD(b, SightsControl, gunObj);
  DW_FIELD(b, SightsControl, sprintStrafeRoll);
  DW_FIELD(b, SightsControl, walkStrafeRoll);
  DW_FIELD(b, SightsControl, jumpAmt);
  DW_FIELD(b, SightsControl, zoomed);
}
DW_REGISTER(SightsControl);

void SightsControl::start() {
  if (!inputControl) inputControl = getComponent<InputControl>();
  if (SceneObject* gun = gunObj.get()) gunRest_ = gun->localPosition();
}

void SightsControl::update() {
  if (const InputControl* ic = inputControl.peek()) setField(zoomed, ic->zoomHold);
  // Working from the stored rest position keeps dips from adding up, and brings the holder back
  // exactly when the amount returns to 0.
  if (SceneObject* gun = gunObj.get()) gun->setLocalPosition(gunRest_ + Vec3{0, jumpAmt, 0});
}

}  // namespace dw
