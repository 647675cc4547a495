/*
 * Checks validate_canvas at and just past both edges of each side, and that a refusal carries the
 * exact error.
 */
#include "limits/canvas.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "limits/limits.hpp"

namespace velloquin::limits {
namespace {

TEST(ValidateCanvas, SidesFromOneTo4096) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    bool ok;
  };
  for (auto [width, height, ok] :
       {Case{1, 1, true}, Case{4096, 4096, true}, Case{1, 4096, true}, Case{0, 10, false}, Case{10, 0, false},
        Case{4097, 10, false}, Case{10, 4097, false}, Case{UINT32_MAX, UINT32_MAX, false}}) {
    Status status = validate_canvas(model::CanvasSettings{width, height, {}, {}});
    EXPECT_EQ(status.has_value(), ok) << width << "x" << height;
    if (!status) {
      EXPECT_EQ(status.error(),
                (AppError{ErrorCode::invalid_input, std::string(kCanvasOutOfRangeMessage), std::nullopt}));
      // The comparison above follows the constant if its text changes. This one spells the text
      // out, so such a change fails here.
      EXPECT_EQ(status.error().message, "Canvas width and height must be between 1 and 4096 pixels.");
    }
  }
}

}  // namespace
}  // namespace velloquin::limits
