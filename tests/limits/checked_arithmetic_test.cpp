/*
 * Pins down integer helpers at the points where plain arithmetic would wrap: the checked ones give
 * an empty result, the saturating ones the largest value. The integer cases are static_asserts, so
 * the helpers must stay usable in constant expressions. The conversion from double is tested at
 * run time.
 */
#include "limits/checked_arithmetic.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace velloquin::limits {
namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

static_assert(checked_add(kU32Max - 1, std::uint32_t{1}) == kU32Max);
static_assert(!checked_add(kU32Max, std::uint32_t{1}));
// 65,535 × 65,537 is 2^32 − 1, the largest value that fits; 65,536 × 65,536 below is one more.
static_assert(checked_mul(std::uint32_t{65'535}, std::uint32_t{65'537}) == kU32Max);
static_assert(!checked_mul(std::uint32_t{65'536}, std::uint32_t{65'536}));
static_assert(checked_mul(std::uint32_t{0}, kU32Max) == 0u);
static_assert(checked_mul(kU32Max, std::uint32_t{0}) == 0u);
static_assert(saturating_add(kU64Max, std::uint64_t{1}) == kU64Max);
static_assert(saturating_mul(std::uint64_t{1} << 32, std::uint64_t{1} << 32) == kU64Max);
static_assert(saturating_mul(std::uint64_t{3}, std::uint64_t{5}) == 15u);

// Casting NaN or an out-of-range double to an integer is undefined in C++, so such values need an
// answer before any cast.
TEST(SaturatingF64ToU64, EdgesAndNonFiniteValues) {
  struct Case {
    double value;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {-1.0, 0},
      {0.9, 0},
      {1.0, 1},
      {12'000.7, 12'000},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::infinity(), kU64Max},
      {18'446'744'073'709'551'616.0, kU64Max},
      {1e300, kU64Max},
      // The largest float below 2^64 converts exactly.
      {18'446'744'073'709'549'568.0, 18'446'744'073'709'549'568u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saturating_f64_to_u64(c.value), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace velloquin::limits
