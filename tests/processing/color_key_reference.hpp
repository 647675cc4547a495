/*
 * Keys one pixel: the largest channel distance from the target sets a keep factor from 0 to 255,
 * spill suppression lowers the dominant channel on the soft edge, and the keep factor scales the
 * alpha.
 */
#pragma once

// The colour-key formula written out literally, one pixel at a time, in plain int arithmetic: what every
// keying pass is held to.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "image_decode/rgba_image.hpp"
#include "model/settings/processing_settings.hpp"

namespace velloquin::processing::reference {

inline image_decode::Rgba8 literal_key(const model::ProcessingSettings& s, image_decode::Rgba8 p) {
  const int target[3] = {s.target.r, s.target.g, s.target.b};
  int px[3] = {p.r, p.g, p.b};
  int d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(px[c] - target[c]));
  const int outer = s.tolerance + s.edgeSoftness;
  int keep = 0;
  // Tested before the outer limit: with softness 0 both limits are equal, and no distance then
  // reaches the division by the softness.
  if (d <= s.tolerance) {
    keep = 0;
  } else if (d >= outer) {
    keep = 255;
  } else {
    // Half the divisor rounds to nearest: tolerance 40, softness 20, distance 50 gives (2550 + 10)
    // / 20 = 128.
    keep = ((d - s.tolerance) * 255 + s.edgeSoftness / 2) / s.edgeSoftness;
  }
  const int key_max = std::max({target[0], target[1], target[2]});
  const int key_min = std::min({target[0], target[1], target[2]});
  if (s.spillSuppression > 0 && keep > 0 && keep < 255 && key_max - key_min >= 16) {
    const int dom = target[0] == key_max ? 0 : (target[1] == key_max ? 1 : 2);
    int other = 0;
    for (int c = 0; c < 3; ++c) {
      if (c != dom) other = std::max(other, px[c]);
    }
    const int excess = px[dom] > other ? px[dom] - other : 0;
    // Keep 159, spill 128 and excess 130 give (1597440 + 32512) / 65025 = 25.
    const int reduction = ((255 - keep) * s.spillSuppression * excess + 32512) / 65025;
    px[dom] = reduction > px[dom] ? 0 : px[dom] - reduction;
  }
  return {static_cast<std::uint8_t>(px[0]), static_cast<std::uint8_t>(px[1]),
          static_cast<std::uint8_t>(px[2]), static_cast<std::uint8_t>((keep * p.a + 127) / 255)};
}

}  // namespace velloquin::processing::reference
