/*
 * Holds the colour key to hand-worked bytes and to the literal formula, first on single pixels and
 * then through the calls that key whole images and decoded frames. Single pixels need the settings
 * turned into a prepared key first, while the image and frame calls take the settings themselves
 * and answer with a result that may be an error. The later tests cover what surrounds the
 * arithmetic: a disabled key, conversion of other sample layouts, and refusal of sizes or buffers
 * that cannot be processed.
 */
#include "processing/color_key.hpp"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "processing/color_key_reference.hpp"

namespace velloquin::processing {
namespace {

using image_decode::ColorType;
using image_decode::DecodedImage;
using image_decode::Rgba8;
using image_decode::RgbaImage;
using model::ProcessingSettings;
using model::RgbColor;
using reference::literal_key;

// Spill defaults to 0, so a case about alpha alone expects its colour bytes back unchanged. The
// key is enabled here; a test that needs it off clears the field afterwards.
ProcessingSettings key(RgbColor target, std::uint8_t tolerance, std::uint8_t softness,
                       std::uint8_t spill = 0) {
  return {.enabled = true,
          .target = target,
          .tolerance = tolerance,
          .edgeSoftness = softness,
          .spillSuppression = spill};
}

// Every channel sits at an end of its range, so a pixel can differ from it in one direction only
// per channel: (40, 255, 0) and (0, 215, 0) are both 40 away.
constexpr RgbColor kGreen{0, 255, 0};

// One row of the table: `in` keyed under `settings` must give exactly `out`, and `name` labels the
// failure message.
struct PixelCase {
  const char* name;
  ProcessingSettings settings;
  Rgba8 in;
  Rgba8 out;
};

// Exact output bytes at and around the tolerance and softness edges, and for the spill suppression.
const PixelCase kPixelCases[] = {
    {"at tolerance", key(kGreen, 40, 20), {40, 255, 0, 255}, {40, 255, 0, 0}},
    {"one past tolerance", key(kGreen, 40, 20), {41, 255, 0, 255}, {41, 255, 0, 13}},
    {"middle of the edge", key(kGreen, 40, 20), {50, 255, 0, 255}, {50, 255, 0, 128}},
    {"distance from green", key(kGreen, 40, 20), {0, 205, 0, 255}, {0, 205, 0, 128}},
    {"one before the outer limit", key(kGreen, 40, 20), {59, 255, 0, 255}, {59, 255, 0, 242}},
    {"at the outer limit", key(kGreen, 40, 20), {60, 255, 0, 255}, {60, 255, 0, 255}},
    {"partial alpha rounds down", key(kGreen, 40, 20), {50, 255, 0, 100}, {50, 255, 0, 50}},
    {"partial alpha rounds to nearest", key(kGreen, 40, 20), {0, 255, 50, 200}, {0, 255, 50, 100}},
    {"far pixel keeps its alpha", key(kGreen, 40, 20), {255, 0, 255, 77}, {255, 0, 255, 77}},
    {"transparent stays transparent", key(kGreen, 40, 20), {255, 0, 255, 0}, {255, 0, 255, 0}},
    {"hard cut at tolerance", key(kGreen, 40, 0), {40, 255, 0, 255}, {40, 255, 0, 0}},
    {"hard cut past tolerance", key(kGreen, 40, 0), {41, 255, 0, 200}, {41, 255, 0, 200}},
    {"tolerance 255 clears all", key(kGreen, 255, 0), {255, 0, 255, 255}, {255, 0, 255, 0}},
    // 200 + 200 must not wrap to 144: distance 255 is still on the soft edge.
    {"outer limit above 255", key(kGreen, 200, 200), {0, 0, 0, 255}, {0, 0, 0, 70}},
    {"spill on the soft edge", key(kGreen, 40, 40, 128), {60, 190, 60, 255}, {60, 165, 60, 159}},
    {"spill leaves a far pixel", key(kGreen, 40, 40, 255), {255, 0, 255, 255}, {255, 0, 255, 255}},
    {"spill leaves a removed pixel", key(kGreen, 40, 40, 255), {10, 250, 10, 255}, {10, 250, 10, 0}},
    // Green dominates the key but not the pixel: no excess, nothing reduced.
    {"spill without excess", key({100, 120, 100}, 10, 40, 255), {130, 125, 100, 255}, {130, 125, 100, 128}},
    // Ties go to red before green: red is reduced.
    {"red wins a tie with green", key({200, 200, 0}, 0, 255, 255), {200, 150, 0, 255}, {160, 150, 0, 50}},
    {"green wins a tie with blue", key({0, 200, 200}, 0, 255, 255), {0, 200, 150, 255}, {0, 160, 150, 50}},
    {"grey key has no spill", key({128, 128, 128}, 0, 255, 255), {178, 128, 128, 255}, {178, 128, 128, 50}},
    {"key range 16 has spill", key({0, 0, 16}, 0, 255, 255), {0, 0, 66, 255}, {0, 0, 13, 50}},
    {"key range 15 has none", key({0, 0, 15}, 0, 255, 255), {0, 0, 65, 255}, {0, 0, 65, 50}},
};

TEST(ColorKey, GivesTheExactBytesAroundEveryEdge) {
  // The tie between red and green traces as follows: (200, 150, 0) is 50 from (200, 200, 0), so
  // with tolerance 0 and softness 255 the keep factor is 50. Red exceeds the larger other channel
  // by 50, the reduction is (205 * 255 * 50 + 32512) / 65025 = 40, and red ends at 160. Had green
  // been chosen as dominant, it would have no excess and nothing would change.
  for (const PixelCase& c : kPixelCases) {
    const Rgba8 out = key_pixel(prepare_color_key(c.settings), c.in);
    EXPECT_EQ(out, c.out) << c.name << ": got " << int(out.r) << "," << int(out.g) << "," << int(out.b) << ","
                          << int(out.a);

    // The whole-image forms agree with the single pixel.
    RgbaImage image(1, 1);
    image.pixels = {c.in.r, c.in.g, c.in.b, c.in.a};
    // The copy has to be made before the in-place call, which overwrites the image both of them
    // start from.
    auto copy = apply_color_key_copy(image, c.settings);
    ASSERT_TRUE(copy.has_value()) << c.name;
    EXPECT_EQ(copy->at(0, 0), c.out) << c.name;
    ASSERT_TRUE(apply_color_key_in_place(image, c.settings).has_value());
    EXPECT_EQ(image.at(0, 0), c.out) << c.name;
  }
}

// The fixed seed lets a failing round be run again with the same build. Every third round has no
// spill suppression, so both the plain and the spill path are compared.
TEST(ColorKey, MatchesTheFormulaOverRandomSettingsAndPixels) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto b = [&] { return static_cast<std::uint8_t>(byte(rng)); };
  for (int round = 0; round < 400; ++round) {
    const ProcessingSettings settings = key({b(), b(), b()}, b(), b(), round % 3 == 0 ? 0 : b());
    const ColorKey prepared = prepare_color_key(settings);
    for (int i = 0; i < 256; ++i) {
      // Pixels near the key, so that every band is reached.
      const auto near = [&](std::uint8_t v) {
        // The offset runs from -64 to 63. Clamping in int before the cast keeps channels near the
        // ends from wrapping: 250 + 63 becomes 255, not 57.
        return static_cast<std::uint8_t>(std::clamp(v + byte(rng) / 2 - 64, 0, 255));
      };
      const Rgba8 pixel{near(settings.target.r), near(settings.target.g), near(settings.target.b), b()};
      ASSERT_EQ(key_pixel(prepared, pixel), literal_key(settings, pixel)) << "round " << round;
    }
  }
}

TEST(ColorKey, DisabledHandsTheFrameBackInItsOwnLayout) {
  DecodedImage wide = image_decode::make_decoded_image(2, 2, ColorType::rgb16);
  // Twelve samples, the largest 11 * 4099 = 45089, so none wraps and all differ; a lost low byte
  // or a swapped sample would show.
  for (std::size_t i = 0; i < wide.samples16.size(); ++i)
    wide.samples16[i] = static_cast<std::uint16_t>(i * 4099);
  // Kept because the frame itself is moved into the call below.
  const DecodedImage before = wide;
  // Tolerance 255 would clear every pixel if the key ran, so a disabled key that was still applied
  // could not go unnoticed.
  ProcessingSettings off = key(kGreen, 255, 0);
  off.enabled = false;
  auto out = apply_color_key(std::move(wide), off);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->color, ColorType::rgb16);
  EXPECT_EQ(out->samples16, before.samples16);

  // The conversion callers make of it is the standard one.
  auto rgba = key_frame_to_rgba8(before, off);
  ASSERT_TRUE(rgba.has_value());
  EXPECT_EQ(rgba->at(1, 0), image_decode::pixel_rgba8(before, 1, 0));
}

TEST(ColorKey, EnabledConvertsOtherLayoutsFirst) {
  DecodedImage grey = image_decode::make_decoded_image(2, 1, ColorType::grey_alpha8);
  // Grey and alpha alternate: the pixels are grey 10 with alpha 200 and grey 90 with alpha 255.
  // With tolerance 20 and no soft edge, the first loses its alpha and the second keeps it, while
  // the grey spreads to all three colour channels.
  grey.samples8 = {10, 200, 90, 255};
  // Grey 10 is 10 from a black key, grey 90 is 90 away.
  auto out = key_frame_to_rgba8(std::move(grey), key({0, 0, 0}, 20, 0));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->at(0, 0), (Rgba8{10, 10, 10, 0}));
  EXPECT_EQ(out->at(1, 0), (Rgba8{90, 90, 90, 255}));

  DecodedImage deep = image_decode::make_decoded_image(1, 1, ColorType::rgba16);
  // Green at full 16-bit scale becomes 255, so the distance is 0 and even tolerance 0 removes the
  // pixel. Its alpha of 0x8080 must therefore end at 0, and the result must be in the 8-bit
  // buffer.
  deep.samples16 = {0, 0xFFFF, 0, 0x8080};
  auto keyed = apply_color_key(std::move(deep), key(kGreen, 0, 0));
  ASSERT_TRUE(keyed.has_value());
  EXPECT_EQ(keyed->color, ColorType::rgba8);
  EXPECT_EQ(keyed->samples8, (std::vector<std::uint8_t>{0, 255, 0, 0}));
}

TEST(ColorKey, RefusesFramesBeyondTheProcessingLimitBeforeTouchingThem) {
  struct SizeCase {
    std::uint32_t width, height;
  };
  // No pixels behind any of them: the check must come before the buffer is read.
  for (const SizeCase size :
       {SizeCase{70'000, 1}, SizeCase{1, 65'536}, SizeCase{0, 5}, SizeCase{5, 0}, SizeCase{10'001, 10'000}}) {
    // A disabled key is no way round the limit: the size is refused even when no pixel would be
    // changed.
    for (bool enabled : {false, true}) {
      ProcessingSettings settings = key(kGreen, 40, 20);
      settings.enabled = enabled;
      DecodedImage image;
      image.width = size.width;
      image.height = size.height;
      auto out = apply_color_key(std::move(image), settings);
      ASSERT_FALSE(out.has_value()) << size.width << "x" << size.height;
      EXPECT_EQ(out.error(), error::new_app_error(ErrorCode::processing_failed, kProcessingLimitMessage));

      // The in-place form must make the same check on an image whose pixel buffer is likewise
      // empty.
      RgbaImage rgba;
      rgba.width = size.width;
      rgba.height = size.height;
      EXPECT_EQ(apply_color_key_in_place(rgba, settings).error().code, ErrorCode::processing_failed);
    }
  }
  // These hold the limits from the accepted side: 100,000,000 pixels in all, where 10,001 x 10,000
  // is refused, and 65,535 along one side, where 65,536 is refused.
  EXPECT_TRUE(check_processing_size(10'000, 10'000).has_value());
  EXPECT_TRUE(check_processing_size(65'535, 1).has_value());
}

TEST(ColorKey, RefusesABufferThatDoesNotMatchItsSize) {
  RgbaImage short_image(4, 4);
  // A 4 x 4 image needs 64 bytes, so 60 leaves it one pixel short. The size is within the limit,
  // which is why the error is `internal` and not `processing_failed`.
  short_image.pixels.resize(60);
  auto out = apply_color_key_copy(short_image, key(kGreen, 40, 20));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().code, ErrorCode::internal);

  DecodedImage decoded = image_decode::make_decoded_image(3, 3, ColorType::rgb8);
  // One sample short of the 27 that 3 x 3 RGB needs; a shortfall smaller than a pixel has to be
  // caught too.
  decoded.samples8.pop_back();
  EXPECT_EQ(apply_color_key(std::move(decoded), key(kGreen, 40, 20)).error().code, ErrorCode::internal);
}

}  // namespace
}  // namespace velloquin::processing
