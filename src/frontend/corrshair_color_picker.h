// The crosshair colour widget of the picker panel: its one property, `color`,
// is the colour of the image on the same object. The panel's colour controls
// write it (`set_color`); the gameplay controller's done button reads the
// preview image and stores the colour.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Corrshair_ColorPicker : public Component {
 public:
  static void reflect(TypeBuilder<Corrshair_ColorPicker>& b);

  // The image's colour; white when the object has no image.
  Color color() const;
  // Sets the image's colour; nothing when the object has no image.
  void set_color(Color c);
};

}  // namespace dw
