/*
 * Registers both component types and exposes the marker's two fields through reflection.
 */
#include "platform/screen_marker.h"

namespace dw {

DW_REGISTER(SkinnedMeshRenderer);

void ScreenMarker::reflect(TypeBuilder<ScreenMarker>& b) {
  DW_FIELD(b, ScreenMarker, icon);
  DW_FIELD(b, ScreenMarker, showDistance);
}
DW_REGISTER(ScreenMarker);

}  // namespace dw
