#include "controls/rotate_camera.h"

namespace dw {

void RotateCamera::reflect(TypeBuilder<RotateCamera>& b) { DW_FIELD(b, RotateCamera, RotationSpeed); }
DW_REGISTER(RotateCamera);

}  // namespace dw
