/*
 * Polls the stored score every frame and shows how far it has moved from the baseline taken in
 * start().
 */
#include "gameplay/hunting_score_text.h"

#include <string>

#include "platform/prefs.h"
#include "platform/widgets.h"

namespace dw {

void HuntingScore_Text::reflect(TypeBuilder<HuntingScore_Text>&) {}
DW_REGISTER(HuntingScore_Text);

void HuntingScore_Text::start() { atStart_ = engine().prefs().getInt("HuntingScore"); }

void HuntingScore_Text::update() {
  const int32_t points = engine().prefs().getInt("HuntingScore") - atStart_;
  // shown_ begins at -1, so a gain of 0 still writes "Score: 0" once.
  if (points == shown_) return;
  shown_ = points;
  if (Text* t = object().component<Text>()) t->setText("Score: " + std::to_string(points));
}

}  // namespace dw
