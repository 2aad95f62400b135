// The hunting mode's score on the HUD: the points this hunt has added to the
// stored "HuntingScore" (10 a kill), shown as "Score: N" on the object's text.
#pragma once

#include "platform/runtime.h"

namespace dw {

class HuntingScore_Text : public Component {
 public:
  static void reflect(TypeBuilder<HuntingScore_Text>& b);
  void start() override;
  void update() override;

 private:
  int32_t atStart_ = 0;
  int32_t shown_ = -1;
};

}  // namespace dw
