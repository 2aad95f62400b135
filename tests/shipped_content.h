// The shipped content, loaded once for the tests that play it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/content.h"

namespace dw::testing {

inline Content& shippedContent() {
  static std::unique_ptr<Content> content = [] {
    std::vector<ContentError> errors;
    auto c = Content::load(DRIFTWOOD_CONTENT_DIR, errors);
    for (auto& e : errors) ADD_FAILURE() << e.str();
    return c;
  }();
  return *content;
}

}  // namespace dw::testing
