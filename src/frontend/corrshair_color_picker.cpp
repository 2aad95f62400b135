/*
 * Exposes the colour of the image on the same object as a property; the component keeps no copy,
 * so a read returns whatever the image holds at that moment.
 */
#include "frontend/corrshair_color_picker.h"

#include "platform/widgets.h"

namespace dw {

void Corrshair_ColorPicker::reflect(TypeBuilder<Corrshair_ColorPicker>& b) {
  b.property("color", &Corrshair_ColorPicker::color, &Corrshair_ColorPicker::set_color);
  DW_OP(b, Corrshair_ColorPicker, set_color);
}
DW_REGISTER(Corrshair_ColorPicker);

Color Corrshair_ColorPicker::color() const {
  const Image* image = object().component<Image>();
  return image ? image->color : Color::white();
}

void Corrshair_ColorPicker::set_color(Color c) {
  if (Image* image = object().component<Image>())
    image->color = c;
  else
    logDebug(object().path() + ": no image for the crosshair colour");
}

}  // namespace dw
