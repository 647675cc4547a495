#include "pixel_memory/pixel_memory_budget.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "image_decode/validated_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "support/budget_waiting.hpp"
#include "support/test_images.hpp"

namespace velloquin::image_decode {
namespace {

using namespace std::chrono_literals;

using velloquin::testing::waiting_for;

TEST(PixelMemoryBudget, AdmitsWhatFitsAndMakesTheRestWait) {
  pixel_memory::PixelMemoryBudget budget(100);
  pixel_memory::PixelShare a = budget.admit(60);
  pixel_memory::PixelShare b = budget.admit(40);
  EXPECT_EQ(budget.admitted(), 100u);

  auto third = std::async(std::launch::async, [&] { return budget.admit(30); });
  ASSERT_TRUE(waiting_for(budget, 1));
  EXPECT_EQ(third.wait_for(20ms), std::future_status::timeout);
  // Copies of a share hold it too; the last one gives it back.
  pixel_memory::PixelShare copy = a;
  a.reset();
  EXPECT_EQ(third.wait_for(20ms), std::future_status::timeout);
  copy.reset();
  pixel_memory::PixelShare c = third.get();
  EXPECT_EQ(budget.admitted(), 70u);
  EXPECT_EQ(budget.peak(), 100u);
}

TEST(PixelMemoryBudget, ARequestLargerThanEverythingRunsAlone) {
  pixel_memory::PixelMemoryBudget budget(100);
  pixel_memory::PixelShare small = budget.admit(10);
  auto huge = std::async(std::launch::async, [&] { return budget.admit(500); });
  ASSERT_TRUE(waiting_for(budget, 1));
  // First come, first served: a small request behind the huge one waits too.
  auto behind = std::async(std::launch::async, [&] { return budget.admit(5); });
  ASSERT_TRUE(waiting_for(budget, 2));
  small.reset();
  pixel_memory::PixelShare alone = huge.get();
  EXPECT_EQ(budget.admitted(), 500u);
  EXPECT_EQ(behind.wait_for(20ms), std::future_status::timeout);
  alone.reset();
  EXPECT_EQ(behind.get()->bytes(), 5u);
}

TEST(PixelMemoryBudget, AThreadHoldingPixelsIsNeverMadeToWaitForItself) {
  pixel_memory::PixelMemoryBudget budget(100);
  pixel_memory::PixelShare first = budget.admit(90);
  pixel_memory::PixelShare nested = budget.admit(90);  // would wait for ever for `first` otherwise
  EXPECT_EQ(budget.admitted(), 180u);
  // Another thread still waits for room.
  auto other = std::async(std::launch::async, [&] { return budget.admit(10); });
  ASSERT_TRUE(waiting_for(budget, 1));
  nested.reset();
  first.reset();
  EXPECT_EQ(other.get()->bytes(), 10u);
}

// Shares kept past the end of the threads that took them: each new thread (which the system may give the
// ended one's identifier) waits for room like any other, so no more than the capacity is ever admitted.
TEST(PixelMemoryBudget, ANewThreadIsNotTakenForOneWhoseShareOutlivedIt) {
  pixel_memory::PixelMemoryBudget budget(100);
  pixel_memory::PixelShare left_behind;
  std::thread([&] { left_behind = budget.admit(90); }).join();
  for (int round = 0; round < 8; ++round) {
    std::atomic<bool> admitted{false};
    pixel_memory::PixelShare next;
    std::thread taker([&] {
      next = budget.admit(90);
      admitted = true;
    });
    const bool waited = waiting_for(budget, 1);
    EXPECT_TRUE(waited && !admitted) << "round " << round << ": admitted at once";
    left_behind.reset();
    taker.join();
    // This one outlives its thread in turn.
    left_behind = std::move(next);
    EXPECT_LE(budget.peak(), 100u) << "round " << round;
    if (!waited) break;
  }
}

TEST(PixelMemoryBudget, ConcurrentLargeDecodesStayWithinTheProcessBudget) {
  // A 1024 x 1024 RGBA frame decodes to 4 MiB; the process budget is cut to three of them.
  test_images::ScratchFolder dir;
  const auto path = dir / "large.png";
  ASSERT_TRUE(
      image_encode::write_png_file(path, make_decoded_image(1024, 1024, ColorType::rgba8)).has_value());
  constexpr std::uint64_t kImageBytes = 1024 * 1024 * 4;
  pixel_memory::PixelMemoryBudget& budget = pixel_memory::process_pixel_budget();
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
  pixel_memory::PixelMemoryBudget& budget = pixel_memory::process_pixel_budget();
  const std::uint64_t before = budget.admitted();
  auto image = decode_validated_image(path, ErrorCode::internal, "decode");
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(budget.admitted(), before + 10 * 10 * 8);  // 16-bit samples count 8 bytes a pixel
  RgbaImage rgba = to_rgba8(std::move(*image));
  EXPECT_EQ(budget.admitted(), before + 10 * 10 * 8);
  rgba = RgbaImage();
  EXPECT_EQ(budget.admitted(), before);
}

const auto never = [] { return false; };

TEST(PixelMemoryBudget, ReservationsAreServedInTheOrderAskedEvenWhenALaterOneWouldFit) {
  pixel_memory::PixelMemoryBudget budget(100);
  std::optional<pixel_memory::PixelReservation> held = budget.try_reserve(60);
  ASSERT_TRUE(held);
  std::vector<int> order;
  std::mutex order_mutex;
  auto ask = [&](std::uint64_t bytes, int name) {
    return std::async(std::launch::async, [&, bytes, name] {
      auto got = budget.reserve(bytes, never);
      std::lock_guard lock(order_mutex);
      order.push_back(name);
      return got;
    });
  };
  auto big = ask(50, 1);
  ASSERT_TRUE(waiting_for(budget, 1));
  auto small = ask(10, 2);  // would fit beside the 60 now, but the 50 asked first
  ASSERT_TRUE(waiting_for(budget, 2));
  EXPECT_FALSE(budget.try_reserve(1));  // nor does anything jump the line without waiting
  held.reset();
  auto first = big.get();
  auto second = small.get();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(budget.admitted(), 60u);
}

TEST(PixelMemoryBudget, AWaitCanBeGivenUpAndTheNextInLineMovesUp) {
  pixel_memory::PixelMemoryBudget budget(100);
  auto held = budget.try_reserve(100);
  std::atomic<bool> cancelled{false};
  auto given_up =
      std::async(std::launch::async, [&] { return budget.reserve(80, [&] { return cancelled.load(); }); });
  ASSERT_TRUE(waiting_for(budget, 1));
  auto behind = std::async(std::launch::async, [&] { return budget.reserve(30, never); });
  ASSERT_TRUE(waiting_for(budget, 2));
  cancelled = true;
  EXPECT_FALSE(given_up.get());  // seen within the poll, without anything else happening
  held->shrink_to(70);
  auto got = behind.get();
  ASSERT_TRUE(got);
  EXPECT_EQ(budget.admitted(), 100u);
  EXPECT_EQ(budget.waiting(), 0u);
}

TEST(PixelMemoryBudget, OneReservationLargerThanTheBudgetRunsOnceAloneAndOnlyThen) {
  pixel_memory::PixelMemoryBudget budget(100);
  auto alone = budget.reserve(500, never);  // nothing else held: admitted at once
  ASSERT_TRUE(alone);
  EXPECT_EQ(budget.admitted(), 500u);
  auto second = std::async(std::launch::async, [&] { return budget.reserve(500, never); });
  ASSERT_TRUE(waiting_for(budget, 1));
  alone.reset();
  ASSERT_TRUE(second.get());
  EXPECT_EQ(budget.peak(), 500u);
}

TEST(PixelMemoryBudget, ReservedBytesMoveAndShrinkAndLeaveAsAShare) {
  pixel_memory::PixelMemoryBudget budget(100);
  auto a = budget.try_reserve(30);
  auto b = budget.try_reserve(20);
  ASSERT_TRUE(a && b);
  a->absorb(std::move(*b));
  EXPECT_EQ(a->bytes(), 50u);
  EXPECT_EQ(b->bytes(), 0u);
  b.reset();
  EXPECT_EQ(budget.admitted(), 50u);
  a->shrink_to(40);
  a->shrink_to(45);  // never grows
  EXPECT_EQ(budget.admitted(), 40u);
  pixel_memory::PixelShare share = std::move(*a).into_share();
  a.reset();
  EXPECT_EQ(budget.admitted(), 40u);
  pixel_memory::PixelShare copy = share;
  share.reset();
  EXPECT_EQ(budget.admitted(), 40u);
  copy.reset();
  EXPECT_EQ(budget.admitted(), 0u);
}

TEST(PixelMemoryBudget, ADecodeCoveredByAReservationIsNotAdmittedAgain) {
  test_images::ScratchFolder dir;
  const auto path = dir / "covered.png";
  ASSERT_TRUE(image_encode::write_png_file(path, make_decoded_image(64, 64, ColorType::rgba8)).has_value());
  pixel_memory::PixelMemoryBudget& budget = pixel_memory::process_pixel_budget();
  const std::uint64_t before = budget.admitted();
  {
    pixel_memory::DecodesCovered covered;
    auto image = decode_validated_image(path, ErrorCode::internal, "decode");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->admission, nullptr);
    EXPECT_EQ(budget.admitted(), before);
  }
  auto image = decode_validated_image(path, ErrorCode::internal, "decode");
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(budget.admitted(), before + 64 * 64 * 4);
}

TEST(PixelMemoryBudget, InspectionCountsTheFileTheSamplesAndTheirConversion) {
  test_images::ScratchFolder dir;
  struct Case {
    ColorType color;
    std::uint64_t at_least;  // bytes a pixel beyond the file
    std::uint64_t at_most;   // the same where the header allows a wider layout (grey may gain alpha)
  };
  const Case cases[] = {{ColorType::rgba8, 4, 4},
                        {ColorType::rgb8, 7, 7},
                        {ColorType::rgba16, 12, 12},
                        {ColorType::grey8, 5, 6}};
  for (const Case& c : cases) {
    const auto path = dir / "inspected.png";
    ASSERT_TRUE(image_encode::write_png_file(path, make_decoded_image(100, 50, c.color)).has_value());
    auto info = inspect_validated_image(path, ErrorCode::internal, "inspect");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->size.width, 100u);
    EXPECT_EQ(info->size.height, 50u);
    const std::uint64_t file = std::filesystem::file_size(path);
    EXPECT_GE(info->decode_bytes, file + 100 * 50 * c.at_least) << static_cast<int>(c.color);
    // And no more than the samples' widest layout, its conversion, two rows and a MiB of the codec's.
    EXPECT_LE(info->decode_bytes, file + 100 * 50 * c.at_most + 2 * 100 * 8 + (1 << 20))
        << static_cast<int>(c.color);
  }
}

}  // namespace
}  // namespace velloquin::image_decode
