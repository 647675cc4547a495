#include "processing/sample_frame_pixel_body.hpp"

#include <gtest/gtest.h>

#include "image_encode/png_encoder.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::processing {
namespace {

using workspace::WorkspaceTest;

class SampleFramePixelBodyTest : public WorkspaceTest {
 protected:
  std::filesystem::path write_frame(const std::filesystem::path& path) {
    image_decode::RgbaImage image(3, 2);
    const std::uint8_t pixel[4] = {10, 200, 30, 128};
    std::copy(pixel, pixel + 4, image.pixels.begin() + (1 * 3 + 2) * 4);
    EXPECT_TRUE(image_encode::write_png_file(path, image).has_value());
    return path;
  }
};

TEST_F(SampleFramePixelBodyTest, SamplesAManagedFrame) {
  const auto workspace = new_workspace();
  const auto frame = write_frame(workspace / "frame_0001.png");
  auto sample = sample_frame_pixel_body({frame.string(), 2, 1});
  ASSERT_TRUE(sample.has_value()) << sample.error().message;
  EXPECT_EQ(*sample, (model::PixelSample{10, 200, 30, 128}));
  EXPECT_EQ(*sample_frame_pixel_body({frame.string(), 0, 0}), (model::PixelSample{0, 0, 0, 0}));
}

TEST_F(SampleFramePixelBodyTest, RefusesFramesOutsideTheWorkspaceAndPointsOutsideTheFrame) {
  const auto outside = write_frame(scratch_.path() / "outside.png");
  auto refused = sample_frame_pixel_body({outside.string(), 0, 0});
  ASSERT_FALSE(refused.has_value());
  workspace::expect_error(refused.error(), ErrorCode::unsafe_path, workspace::kFrameNotManaged, std::nullopt);

  const auto frame = write_frame(new_workspace() / "frame.png");
  auto beyond = sample_frame_pixel_body({frame.string(), 3, 0});
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().code, ErrorCode::invalid_input);
  EXPECT_EQ(beyond.error().message, "The selected point is outside the source frame.");
}

}  // namespace
}  // namespace velloquin::processing
