#include "processing/color_key_pixels.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processing/color_key_reference.hpp"

namespace velloquin::processing {
namespace {

using image_decode::Rgba8;
using model::ProcessingSettings;
using model::RgbColor;
using reference::literal_key;

ProcessingSettings pixel_key(RgbColor target, std::uint8_t tolerance, std::uint8_t softness,
                             std::uint8_t spill) {
  return {.enabled = true,
          .target = target,
          .tolerance = tolerance,
          .edgeSoftness = softness,
          .spillSuppression = spill};
}

std::string describe(const ProcessingSettings& s, Rgba8 in, Rgba8 got, Rgba8 want) {
  const auto px = [](Rgba8 p) {
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
           std::to_string(p.a);
  };
  return "key " + std::to_string(s.target.r) + "," + std::to_string(s.target.g) + "," +
         std::to_string(s.target.b) + " tolerance " + std::to_string(s.tolerance) + " softness " +
         std::to_string(s.edgeSoftness) + " spill " + std::to_string(s.spillSuppression) + ": pixel " + px(in) +
         " gave " + px(got) + ", the formula " + px(want);
}

// Keys the run both ways (into a second buffer and in place) and its alpha alone at every width, and holds
// every pixel to the literal formula. Runs are keyed whole, so that pixels land in every lane of the wide
// passes and in their remainders alike. Returns false at the first difference.
bool keys_like_the_formula(const ProcessingSettings& settings, const std::vector<Rgba8>& pixels) {
  const ColorKey prepared = prepare_color_key(settings);
  std::vector<std::uint8_t> in(pixels.size() * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    in[4 * i] = pixels[i].r, in[4 * i + 1] = pixels[i].g, in[4 * i + 2] = pixels[i].b, in[4 * i + 3] = pixels[i].a;
  }
  std::vector<std::uint8_t> out(in.size());
  std::vector<std::uint8_t> alpha(pixels.size());
  key_pixels(prepared, in.data(), out.data(), pixels.size());
  key_alpha(prepared, in.data(), alpha.data(), pixels.size());
  // Every width the processor runs, each over the whole run, so that its remainder goes to the narrower ones.
  std::vector<std::vector<std::uint8_t>> alpha_at;
  for (KeyAlphaWidth width : key_alpha_widths()) {
    alpha_at.emplace_back(pixels.size());
    key_alpha_at(width, prepared, in.data(), alpha_at.back().data(), pixels.size());
  }
  std::vector<std::uint8_t> in_place = in;
  key_pixels(prepared, in_place.data(), in_place.data(), pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const Rgba8 want = literal_key(settings, pixels[i]);
    const Rgba8 got{out[4 * i], out[4 * i + 1], out[4 * i + 2], out[4 * i + 3]};
    const Rgba8 got_in_place{in_place[4 * i], in_place[4 * i + 1], in_place[4 * i + 2], in_place[4 * i + 3]};
    for (std::size_t w = 0; w < alpha_at.size(); ++w) {
      if (alpha_at[w][i] != want.a) {
        ADD_FAILURE() << describe(settings, pixels[i], got, want) << " (position " << i << ", keyed alpha alone at width "
                      << static_cast<int>(key_alpha_widths()[w]) << ": " << int(alpha_at[w][i]) << ")";
        return false;
      }
    }
    if (got != want || got_in_place != want || alpha[i] != want.a) {
      ADD_FAILURE() << describe(settings, pixels[i], got != want ? got : got_in_place, want) << " (position " << i
                    << ", keyed alpha alone " << int(alpha[i]) << ")";
      return false;
    }
  }
  return true;
}

TEST(ColorKeyPixels, EveryToleranceSoftnessAndDistanceGivesTheFormulasKeepFactor) {
  // Pixel d lies d from the green key in red alone; opaque, so its keyed alpha is the keep factor. 259
  // pixels: 32 full groups of eight and a remainder of three.
  std::vector<Rgba8> pixels;
  for (int d = 0; d < 256; ++d) pixels.push_back({static_cast<std::uint8_t>(d), 255, 0, 255});
  for (int d : {41, 200, 255}) pixels.push_back({0, static_cast<std::uint8_t>(255 - d), 0, 255});
  for (int tolerance = 0; tolerance < 256; ++tolerance) {
    for (int softness = 0; softness < 256; ++softness) {
      ASSERT_TRUE(keys_like_the_formula(pixel_key({0, 255, 0}, static_cast<std::uint8_t>(tolerance),
                                                  static_cast<std::uint8_t>(softness), 0),
                                        pixels));
    }
  }
}

TEST(ColorKeyPixels, EveryKeepFactorAndAlphaGivesTheFormulasAlpha) {
  // Tolerance 0 and softness 255 make the keep factor of distance d < 255 d itself.
  std::vector<Rgba8> pixels;
  for (int d = 0; d < 256; ++d) {
    for (int a = 0; a < 256; ++a) {
      pixels.push_back({static_cast<std::uint8_t>(d), 255, 0, static_cast<std::uint8_t>(a)});
    }
  }
  EXPECT_TRUE(keys_like_the_formula(pixel_key({0, 255, 0}, 0, 255, 0), pixels));
}

TEST(ColorKeyPixels, EveryColourUnderKeysOfEachDominantChannel) {
  // All 2^24 colours, 65,536 at a time, with alphas cycling through every value, under a wide soft edge with
  // full spill suppression (every keep factor and spill reduction the green key can reach) and under keys led
  // by each channel.
  const ProcessingSettings keys[] = {pixel_key({0, 255, 0}, 0, 255, 255),
                                     pixel_key({230, 40, 60}, 30, 101, 128),
                                     pixel_key({0, 0, 16}, 3, 64, 77)};
  std::vector<Rgba8> pixels(65'536);
  for (int blue = 0; blue < 256; ++blue) {
    for (std::uint32_t c = 0; c < pixels.size(); ++c) {
      pixels[c] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(blue),
                   static_cast<std::uint8_t>(c * 7 + blue)};
    }
    for (const ProcessingSettings& settings : keys) ASSERT_TRUE(keys_like_the_formula(settings, pixels));
  }
}

TEST(ColorKeyPixels, EverySpillStrengthOverEveryRedGreenPixel) {
  // Under a green key with the soft edge as wide as it goes, the pixels (r, g, 0) reach every keep factor
  // with a wide range of excesses of green over red; the tolerance moves with the strength so that small
  // keep factors meet small excesses too.
  std::vector<Rgba8> pixels(65'536);
  for (std::uint32_t c = 0; c < pixels.size(); ++c) {
    pixels[c] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), 0, 255};
  }
  for (int strength = 1; strength < 256; ++strength) {
    const auto tolerance = static_cast<std::uint8_t>((strength * 37) % 200);
    ASSERT_TRUE(keys_like_the_formula(
        pixel_key({0, 255, 0}, tolerance, 255, static_cast<std::uint8_t>(strength)), pixels))
        << "strength " << strength;
  }
}

TEST(ColorKeyPixels, RandomSettingsAndPixelsGiveTheFormulasBytes) {
  std::mt19937 rng(7331);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto b = [&] { return static_cast<std::uint8_t>(byte(rng)); };
  for (int round = 0; round < 3000; ++round) {
    // Ties between the key's channels, grey keys and keys without spill suppression come up often.
    RgbColor target{b(), b(), b()};
    if (round % 5 == 1) target.g = target.r;
    if (round % 5 == 2) target.b = target.g;
    if (round % 7 == 3) target = {target.r, target.r, target.r};
    const ProcessingSettings settings = pixel_key(target, b(), b(), round % 4 == 0 ? 0 : b());
    std::vector<Rgba8> pixels(1 + round % 61);
    for (Rgba8& p : pixels) {
      // Half near the key, where the soft edge and the spill suppression are.
      const auto near = [&](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(v + byte(rng) / 2 - 64, 0, 255));
      };
      p = byte(rng) < 128 ? Rgba8{near(target.r), near(target.g), near(target.b), b()} : Rgba8{b(), b(), b(), b()};
    }
    ASSERT_TRUE(keys_like_the_formula(settings, pixels)) << "round " << round;
  }
}

// Transparent pixels of any colour, as around a sprite that was keyed before, in blocks where one pixel at
// each position in turn is not transparent: a pass that skips transparent stretches must look at every
// pixel of them, and keys their neighbours all the same.
TEST(ColorKeyPixels, TransparentStretchesStayTransparentBesideKeyedPixels) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto b = [&] { return static_cast<std::uint8_t>(byte(rng)); };
  std::vector<Rgba8> pixels;
  const auto transparent_block = [&] {
    for (int i = 0; i < 16; ++i) pixels.push_back({b(), b(), b(), 0});
  };
  for (int i = 0; i < 4; ++i) transparent_block();
  for (const std::uint8_t alpha : {1, 128, 255}) {
    for (std::size_t at = 0; at < 16; ++at) {
      transparent_block();
      pixels[pixels.size() - 16 + at].a = alpha;
    }
  }
  for (const std::uint8_t spill : {0, 128}) {
    EXPECT_TRUE(keys_like_the_formula(pixel_key({0, 255, 0}, 40, 20, spill), pixels));
  }
}

}  // namespace
}  // namespace velloquin::processing
