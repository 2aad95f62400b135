#include "platform/kit/body_remover.h"

namespace dw {

void BodyRemover::reflect(TypeBuilder<BodyRemover>& b) { DW_FIELD(b, BodyRemover, bodyStayTime); }
DW_REGISTER(BodyRemover);

void BodyRemover::onEnable() { enabledAt_ = engine().time(); }

// Read every frame, so a stay time set just after switching on counts.
void BodyRemover::update() {
  if (engine().time() >= enabledAt_ + bodyStayTime && !object().destroyed()) engine().destroy(object().ref());
}

}  // namespace dw
