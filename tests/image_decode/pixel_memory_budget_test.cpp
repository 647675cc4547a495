#include "image_decode/pixel_memory_budget.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_images.hpp"
#include "image_decode/validated_image.hpp"
#include "image_encode/png_encoder.hpp"

namespace velloquin::image_decode {
namespace {

using namespace std::chrono_literals;

// Waits until `budget` has `count` requests waiting, for at most ten seconds.
bool waiting_for(const PixelMemoryBudget& budget, std::size_t count) {
  for (int i = 0; i < 10'000; ++i) {
    if (budget.waiting() == count) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(PixelMemoryBudget, AdmitsWhatFitsAndMakesTheRestWait) {
  PixelMemoryBudget budget(100);
  PixelShare a = budget.admit(60);
  PixelShare b = budget.admit(40);
  EXPECT_EQ(budget.admitted(), 100u);

  auto third = std::async(std::launch::async, [&] { return budget.admit(30); });
  ASSERT_TRUE(waiting_for(budget, 1));
  EXPECT_EQ(third.wait_for(20ms), std::future_status::timeout);
  // Copies of a share hold it too; the last one gives it back.
  PixelShare copy = a;
  a.reset();
  EXPECT_EQ(third.wait_for(20ms), std::future_status::timeout);
  copy.reset();
  PixelShare c = third.get();
  EXPECT_EQ(budget.admitted(), 70u);
  EXPECT_EQ(budget.peak(), 100u);
}

TEST(PixelMemoryBudget, ARequestLargerThanEverythingRunsAlone) {
  PixelMemoryBudget budget(100);
  PixelShare small = budget.admit(10);
  auto huge = std::async(std::launch::async, [&] { return budget.admit(500); });
  ASSERT_TRUE(waiting_for(budget, 1));
  // First come, first served: a small request behind the huge one waits too.
  auto behind = std::async(std::launch::async, [&] { return budget.admit(5); });
  ASSERT_TRUE(waiting_for(budget, 2));
  small.reset();
  PixelShare alone = huge.get();
  EXPECT_EQ(budget.admitted(), 500u);
  EXPECT_EQ(behind.wait_for(20ms), std::future_status::timeout);
  alone.reset();
  EXPECT_EQ(behind.get()->bytes(), 5u);
}

TEST(PixelMemoryBudget, AThreadHoldingPixelsIsNeverMadeToWaitForItself) {
  PixelMemoryBudget budget(100);
  PixelShare first = budget.admit(90);
  PixelShare nested = budget.admit(90);  // would wait for ever for `first` otherwise
  EXPECT_EQ(budget.admitted(), 180u);
  // Another thread still waits for room.
  auto other = std::async(std::launch::async, [&] { return budget.admit(10); });
  ASSERT_TRUE(waiting_for(budget, 1));
  nested.reset();
  first.reset();
  EXPECT_EQ(other.get()->bytes(), 10u);
}

TEST(PixelMemoryBudget, ConcurrentLargeDecodesStayWithinTheProcessBudget) {
  // A 1024 x 1024 RGBA frame decodes to 4 MiB; the process budget is cut to three of them.
  test_images::ScratchFolder dir;
  const auto path = dir / "large.png";
  ASSERT_TRUE(
      image_encode::write_png_file(path, make_decoded_image(1024, 1024, ColorType::rgba8)).has_value());
  constexpr std::uint64_t kImageBytes = 1024 * 1024 * 4;
  PixelMemoryBudget& budget = process_pixel_budget();
  const std::uint64_t normal = budget.capacity();
  budget.set_capacity(3 * kImageBytes);
  budget.reset_peak();

  // Counted apart from the budget: the decoded pixels alive at once, as the threads hold them.
  std::atomic<std::uint64_t> alive{0}, most_alive{0};
  std::atomic<int> decoded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 12; ++i) {
    threads.emplace_back([&] {
      auto image = decode_validated_image(path, ErrorCode::internal, "decode");
      if (!image) return;
      const std::uint64_t now = alive += image->samples8.size();
      for (std::uint64_t seen = most_alive; now > seen && !most_alive.compare_exchange_weak(seen, now);) {
      }
      ++decoded;
      // Held a while, as a preview holds its frame while keying and encoding it.
      std::this_thread::sleep_for(20ms);
      alive -= image->samples8.size();
    });
  }
  for (std::thread& t : threads) t.join();
  budget.set_capacity(normal);

  EXPECT_EQ(decoded, 12);
  EXPECT_LE(most_alive, 3 * kImageBytes);
  EXPECT_LE(budget.peak(), 3 * kImageBytes);
  EXPECT_GE(budget.peak(), 2 * kImageBytes);  // they did run side by side
  EXPECT_EQ(budget.admitted(), 0u);
}

TEST(PixelMemoryBudget, DecodedPixelsCarryTheirShareThroughTheConversion) {
  test_images::ScratchFolder dir;
  const auto path = dir / "wide.png";
  ASSERT_TRUE(image_encode::write_png_file(path, make_decoded_image(10, 10, ColorType::rgb16)).has_value());
  PixelMemoryBudget& budget = process_pixel_budget();
  const std::uint64_t before = budget.admitted();
  auto image = decode_validated_image(path, ErrorCode::internal, "decode");
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(budget.admitted(), before + 10 * 10 * 8);  // 16-bit samples count 8 bytes a pixel
  RgbaImage rgba = to_rgba8(std::move(*image));
  EXPECT_EQ(budget.admitted(), before + 10 * 10 * 8);
  rgba = RgbaImage();
  EXPECT_EQ(budget.admitted(), before);
}

}  // namespace
}  // namespace velloquin::image_decode
