/*
 * Exercises a pool that hands out pixel buffers and keeps freed ones for the next request. Large
 * buffers go through the pooled functions and frame-sized ones through the carved functions; the
 * PixelBytes and PixelWords containers sit on top. Freed buffers are kept while a PixelBufferReuse
 * object lives, within its limit, and for a grace period after it. The tests observe this through
 * pointer equality and the in_use and kept counters. Those counters and the grace setting are
 * shared between tests, so each test has to free what it allocates, naming the size it asked for.
 */
#include "pixel_memory/pixel_buffer_pool.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pixel_memory/pixel_buffer.hpp"
#include "pixel_memory/pixel_memory_budget.hpp"

namespace velloquin::image_decode {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Without a grace period, unless a test sets one: what is kept goes back as the work ends.
class PixelBufferPool : public ::testing::Test {
 protected:
  // With no grace period, the kept counter can be checked right after a reuse scope closes,
  // without waiting.
  void SetUp() override { pixel_memory::set_kept_buffer_grace(0ms); }
  // The setting outlives the fixture, so the default is put back for whatever runs next in the
  // same process.
  void TearDown() override { pixel_memory::set_kept_buffer_grace(pixel_memory::kKeptBufferGrace); }
};

TEST_F(PixelBufferPool, ClassesAreAtMostAnEighthLarger) {
  // The steps between classes grow with the size: half a MiB between 4 and 8 MiB, two MiB between
  // 16 and 32. So one byte over 4 MiB gives 4.5 MiB, and one byte over 20 MiB gives 22 MiB. A size
  // that is already a class stays as it is.
  EXPECT_EQ(pixel_memory::pooled_buffer_class(4 * kMiB), 4 * kMiB);
  EXPECT_EQ(pixel_memory::pooled_buffer_class(4 * kMiB + 1), 4 * kMiB + kMiB / 2);
  EXPECT_EQ(pixel_memory::pooled_buffer_class(16 * kMiB), 16 * kMiB);
  EXPECT_EQ(pixel_memory::pooled_buffer_class(16 * kMiB - 1000), 16 * kMiB);
  EXPECT_EQ(pixel_memory::pooled_buffer_class(20 * kMiB + 1), 22 * kMiB);
  // The uneven stride lands on sizes that are not round, across several doublings from 4 to 80
  // MiB.
  for (std::size_t bytes = 4 * kMiB; bytes < 80 * kMiB; bytes += 777'777) {
    const std::size_t size = pixel_memory::pooled_buffer_class(bytes);
    EXPECT_GE(size, bytes);
    EXPECT_LE(size - bytes, bytes / 8) << bytes;
  }
}

TEST_F(PixelBufferPool, KeepsAFreedBufferForTheNextOfItsClassWhileReuseLasts) {
  // Later counts are compared with this snapshot, so buffers already in use elsewhere do not
  // disturb the test.
  const pixel_memory::PooledBufferBytes before = pixel_memory::pooled_buffer_bytes();
  {
    // One GiB is far above what is allocated here, so the limit plays no part in the result.
    const pixel_memory::PixelBufferReuse reuse(std::uint64_t{1} << 30);
    void* first = pixel_memory::allocate_pooled_buffer(16 * kMiB);
    EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, before.in_use + 16 * kMiB);
    pixel_memory::free_pooled_buffer(first, 16 * kMiB);
    EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, before.kept + 16 * kMiB);
    EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, before.in_use);

    // A request 1000 bytes smaller falls into the same 16 MiB class and gets the same buffer. It
    // is freed with its own smaller size, yet the kept count rises by the full 16 MiB.
    void* again = pixel_memory::allocate_pooled_buffer(16 * kMiB - 1000);
    EXPECT_EQ(again, first);
    EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, before.kept);
    pixel_memory::free_pooled_buffer(again, 16 * kMiB - 1000);
    EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, before.kept + 16 * kMiB);
  }
  // Everything kept goes back once the work is over.
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, 0u);
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, before.in_use);
}

TEST_F(PixelBufferPool, WorkWithinTheGracePeriodFindsWhatTheLastWorkKept) {
  // Long enough that nothing can expire between the two pieces of work.
  pixel_memory::set_kept_buffer_grace(10min);
  void* first = nullptr;
  {
    const pixel_memory::PixelBufferReuse reuse(std::uint64_t{1} << 30);
    first = pixel_memory::allocate_pooled_buffer(16 * kMiB);
    pixel_memory::free_pooled_buffer(first, 16 * kMiB);
  }
  // The first piece of work is over, but its buffer is still held. This is an absolute count, so
  // the test relies on the pool keeping nothing when it starts.
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, 16 * kMiB);
  {
    const pixel_memory::PixelBufferReuse reuse(std::uint64_t{1} << 30);
    void* again = pixel_memory::allocate_pooled_buffer(16 * kMiB);
    EXPECT_EQ(again, first);
    pixel_memory::free_pooled_buffer(again, 16 * kMiB);
    // Shortened before the second piece of work ends, so that its end starts the short period. The
    // loop below then polls, sleeping at least 1 ms each time, and gives up after 10,000 rounds
    // instead of hanging.
    pixel_memory::set_kept_buffer_grace(20ms);
  }
  // Once the grace period is over, everything kept goes back, without any further call into the pool.
  for (int i = 0; i < 10'000 && pixel_memory::pooled_buffer_bytes().kept != 0; ++i)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, 0u);
}

TEST_F(PixelBufferPool, ASmallerRequestTakesTheSmallestKeptBufferUpToFourTimesItsSize) {
  const pixel_memory::PixelBufferReuse reuse(std::uint64_t{1} << 30);
  void* large = pixel_memory::allocate_pooled_buffer(32 * kMiB);
  void* medium = pixel_memory::allocate_pooled_buffer(16 * kMiB);
  pixel_memory::free_pooled_buffer(large, 32 * kMiB);
  pixel_memory::free_pooled_buffer(medium, 16 * kMiB);

  // Four times 5 MiB is 20 MiB, so the 16 MiB buffer may serve this request and the 32 MiB one may
  // not.
  void* a = pixel_memory::allocate_pooled_buffer(5 * kMiB);
  EXPECT_EQ(a, medium);
  // In use by the size of the buffer it was served from.
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, 16 * kMiB);
  // 32 MiB is more than four times 5 MiB: a fresh buffer.
  void* b = pixel_memory::allocate_pooled_buffer(5 * kMiB);
  EXPECT_NE(b, large);
  // Four times 8 MiB is exactly 32 MiB, so the bound itself is still allowed.
  void* c = pixel_memory::allocate_pooled_buffer(8 * kMiB);
  EXPECT_EQ(c, large);
  pixel_memory::free_pooled_buffer(a, 5 * kMiB);
  pixel_memory::free_pooled_buffer(b, 5 * kMiB);
  pixel_memory::free_pooled_buffer(c, 8 * kMiB);
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, 0u);
  // Each buffer returns at its real size, not at the size requested: the two reused ones count as
  // 16 and 32 MiB although 5 and 8 MiB were asked for.
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept,
            (32 + 16) * kMiB + pixel_memory::pooled_buffer_class(5 * kMiB));
}

TEST_F(PixelBufferPool, FrameSizedBuffersAreCarvedApartAndPassFromThreadToThreadWhileReuseLasts) {
  const pixel_memory::PooledBufferBytes before = pixel_memory::pooled_buffer_bytes();
  // Deliberately not a multiple of the 4096-byte alignment checked below, so the pool has to round
  // it.
  const std::size_t bytes = kMiB + 1000;
  // No work that reuses buffers: the heap serves.
  EXPECT_EQ(pixel_memory::allocate_carved_buffer(bytes), nullptr);
  {
    const pixel_memory::PixelBufferReuse reuse(std::uint64_t{1} << 30);
    auto* a = static_cast<std::uint8_t*>(pixel_memory::allocate_carved_buffer(bytes));
    auto* b = static_cast<std::uint8_t*>(pixel_memory::allocate_carved_buffer(bytes));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each carved buffer starts on a 4096-byte boundary. The in_use check that follows is a lower
    // bound because rounding may make the buffers larger than requested.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 4096, 0u);
    EXPECT_GE(pixel_memory::pooled_buffer_bytes().in_use, before.in_use + 2 * bytes);
    // Each buffer is whole and its own.
    std::fill(a, a + bytes, std::uint8_t{0xA5});
    // Filling the second buffer after the first and then counting both patterns would reveal an
    // overlap: bytes shared by the two would no longer hold 0xA5.
    std::fill(b, b + bytes, std::uint8_t{0x5A});
    EXPECT_EQ(std::count(a, a + bytes, std::uint8_t{0xA5}), static_cast<std::ptrdiff_t>(bytes));
    EXPECT_EQ(std::count(b, b + bytes, std::uint8_t{0x5A}), static_cast<std::ptrdiff_t>(bytes));

    // Freed by one thread, it is the next one that another thread asks for, its contents untouched.
    std::thread([&] { EXPECT_TRUE(pixel_memory::free_carved_buffer(a, bytes)); }).join();
    void* again = nullptr;
    // The smaller size still finds the same buffer. Joining the thread before looking at the
    // pointer makes its write visible here.
    std::thread([&] { again = pixel_memory::allocate_carved_buffer(bytes - 4000); }).join();
    EXPECT_EQ(again, a);
    // A reused buffer is not cleared, so code that takes one must write its samples before reading
    // them.
    EXPECT_EQ(a[0], 0xA5);

    // Anything else is not the pool's to free.
    std::vector<std::uint8_t> heap(bytes);
    // A false result means that the pointer did not come from the pool and the caller still owns
    // it; here the vector frees it.
    EXPECT_FALSE(pixel_memory::free_carved_buffer(heap.data(), bytes));
    EXPECT_TRUE(pixel_memory::free_carved_buffer(again, bytes - 4000));
    EXPECT_TRUE(pixel_memory::free_carved_buffer(b, bytes));
  }
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, 0u);
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, before.in_use);
}

TEST_F(PixelBufferPool, AThreadTakesBackTheBufferItFreedBeforeOneAnotherThreadFreedSince) {
  const pixel_memory::PixelBufferReuse reuse(std::uint64_t{1} << 30);
  const std::size_t bytes = 256 * 1024;
  void* own = pixel_memory::allocate_carved_buffer(bytes);
  void* other = pixel_memory::allocate_carved_buffer(bytes);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(other, nullptr);
  // This thread frees its buffer first and another thread frees one afterwards. By recency alone
  // the next request would get the other buffer, so getting this one back shows that a thread's
  // own freed buffers come first.
  ASSERT_TRUE(pixel_memory::free_carved_buffer(own, bytes));
  std::thread([&] { EXPECT_TRUE(pixel_memory::free_carved_buffer(other, bytes)); }).join();
  void* again = pixel_memory::allocate_carved_buffer(bytes);
  EXPECT_EQ(again, own);
  EXPECT_TRUE(pixel_memory::free_carved_buffer(again, bytes));
}

TEST_F(PixelBufferPool, PixelBytesFreedAcrossTheEndOrStartOfReuseGoBackWhereTheyCameFrom) {
  const pixel_memory::PooledBufferBytes before = pixel_memory::pooled_buffer_bytes();
  const std::size_t bytes = 300 * 1024;
  // Allocated before any reuse scope exists, so it comes from the heap although it is large enough
  // to be carved.
  pixel_memory::PixelBytes from_heap(bytes, 1);
  // Optional, so that the buffer can be made inside the reuse scope and destroyed after it.
  std::optional<pixel_memory::PixelBytes> carved;
  {
    const pixel_memory::PixelBufferReuse reuse(std::uint64_t{1} << 30);
    carved.emplace(bytes, 2);
    const std::uint64_t in_use = pixel_memory::pooled_buffer_bytes().in_use;
    EXPECT_GE(in_use, before.in_use + bytes);
    // Made before the work began: the heap takes it back.
    from_heap = pixel_memory::PixelBytes();
    // Small ones stay on the heap.
    pixel_memory::PixelBytes small(pixel_memory::kCarvedBufferBytes - 1, 3);
    // One byte below the carving threshold leaves the count unchanged. The same check shows that
    // releasing the heap buffer was not booked against the pool.
    EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, in_use);
  }
  // The end of the work gives back only what is kept; a buffer still in use remains valid with its
  // contents.
  EXPECT_EQ((*carved)[bytes - 1], 2);
  // Freed after the work ended: given back to the system.
  carved.reset();
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, 0u);
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, before.in_use);
}

TEST_F(PixelBufferPool, KeepsNothingOutsideReuse) {
  // Unlike the carved function, which returns null outside reuse, this one still hands out a
  // buffer. Only the keeping after the free depends on a reuse scope.
  void* buffer = pixel_memory::allocate_pooled_buffer(8 * kMiB);
  pixel_memory::free_pooled_buffer(buffer, 8 * kMiB);
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, 0u);
}

TEST_F(PixelBufferPool, NeverHoldsMoreThanTheWorkingMemoryLimit) {
  const pixel_memory::PixelBufferReuse reuse(40 * kMiB);
  // The limit covers buffers in use and kept ones together, so the checks add both.
  const auto held = [] {
    return pixel_memory::pooled_buffer_bytes().in_use + pixel_memory::pooled_buffer_bytes().kept;
  };
  void* a = pixel_memory::allocate_pooled_buffer(16 * kMiB);
  void* b = pixel_memory::allocate_pooled_buffer(16 * kMiB);
  void* c = pixel_memory::allocate_pooled_buffer(16 * kMiB);
  // 48 MiB in use, beyond the limit: the first one freed goes back, the others are kept.
  pixel_memory::free_pooled_buffer(a, 16 * kMiB);
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, 0u);
  // Now 16 MiB is in use and 16 MiB kept, 32 in all, which fits the limit of 40; freeing the third
  // moves the rest over to kept.
  pixel_memory::free_pooled_buffer(b, 16 * kMiB);
  pixel_memory::free_pooled_buffer(c, 16 * kMiB);
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, 32 * kMiB);
  EXPECT_LE(held(), 40 * kMiB);

  // A buffer of another class gives back the oldest kept until everything fits the limit again.
  void* d = pixel_memory::allocate_pooled_buffer(24 * kMiB);
  // The new 24 MiB and the 32 MiB kept would make 56, so the buffer freed first is given back.
  // That leaves exactly 40, which is allowed.
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, 24 * kMiB);
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, 16 * kMiB);
  EXPECT_LE(held(), 40 * kMiB);
  // What is left kept is the most recently freed one.
  void* e = pixel_memory::allocate_pooled_buffer(16 * kMiB);
  EXPECT_EQ(e, c);
  pixel_memory::free_pooled_buffer(d, 24 * kMiB);
  pixel_memory::free_pooled_buffer(e, 16 * kMiB);
  EXPECT_LE(held(), 40 * kMiB);
}

TEST_F(PixelBufferPool, TheLimitIsTheLargestOfTheLiveWorkAndShrinksWithIt) {
  // The smaller limit belongs to the outer scope and the larger to the inner one, so the limit
  // falls while work is still going on. Of the 48 MiB kept under the 64 MiB limit, 32 must then go
  // back at once.
  const pixel_memory::PixelBufferReuse small(16 * kMiB);
  {
    const pixel_memory::PixelBufferReuse large(64 * kMiB);
    std::vector<void*> buffers;
    for (int i = 0; i < 3; ++i) buffers.push_back(pixel_memory::allocate_pooled_buffer(16 * kMiB));
    for (void* buffer : buffers) pixel_memory::free_pooled_buffer(buffer, 16 * kMiB);
    EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, 48 * kMiB);
  }
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, 16 * kMiB);
}

TEST_F(PixelBufferPool, KeepsAtMostItsOwnCapWhateverTheLimit) {
  // A limit of 8 GiB is out of reach here, so only the pool's own cap can stop the keeping.
  const pixel_memory::PixelBufferReuse reuse(std::uint64_t{8} << 30);
  constexpr std::size_t kBlock = 256 * kMiB;
  std::vector<void*> buffers;
  for (int i = 0; i < 5; ++i) buffers.push_back(pixel_memory::allocate_pooled_buffer(kBlock));
  for (void* buffer : buffers) pixel_memory::free_pooled_buffer(buffer, kBlock);
  // Five blocks make 1280 MiB. The exact match holds only if the cap is a multiple of 256 MiB and
  // no more than that total, so a change to the constant may call for other block sizes.
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, pixel_memory::kMaxKeptBufferBytes);
}

TEST_F(PixelBufferPool, PixelBuffersTakeLargeBuffersFromThePoolAndSmallOnesFromTheHeap) {
  const std::uint64_t before = pixel_memory::pooled_buffer_bytes().in_use;
  {
    pixel_memory::PixelBytes small;
    // One MiB is below the pooled sizes, and with no reuse scope open nothing is carved either, so
    // the count does not move.
    small.resize(kMiB);
    EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, before);
    pixel_memory::PixelWords large;
    large.resize(4 * kMiB);  // 8 MiB
    EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, before + 8 * kMiB);
    // A copy is a buffer of its own, with the same samples.
    large[12345] = 7;
    // The copy doubles the count from 8 to 16 MiB, which shows that it does not share storage with
    // the original.
    const pixel_memory::PixelWords copy = large;
    EXPECT_EQ(copy[12345], 7);
    EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, before + 16 * kMiB);
  }
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().in_use, before);
}

TEST_F(PixelBufferPool, PixelBuffersCompareWithPlainVectorsByValue) {
  pixel_memory::PixelBytes bytes;
  // Equality needs the same length and the same values; the two unequal vectors differ in one of
  // these each.
  bytes.assign({1, 2, 3});
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(bytes == (std::vector<std::uint8_t>{1, 2}));
  EXPECT_FALSE(bytes == (std::vector<std::uint8_t>{1, 2, 4}));
}

// Many works at once can have the whole process budget admitted: buffers kept beside that would be
// memory on top of everything the budget allows.
TEST_F(PixelBufferPool, KeepsOnlyWhatFitsBesideWhatTheProcessBudgetAdmitted) {
  pixel_memory::PixelMemoryBudget& budget = pixel_memory::process_pixel_budget();
  const pixel_memory::PixelBufferReuse reuse(std::uint64_t{1} << 30);
  const std::uint64_t kept_before = pixel_memory::pooled_buffer_bytes().kept;
  {
    // Reserves all but 8 MiB of what is still free in the budget, so a freed 16 MiB buffer cannot
    // be kept beside it. The reservation ends with the block.
    auto nearly_all = budget.try_reserve(budget.capacity() - budget.admitted() - 8 * kMiB);
    ASSERT_TRUE(nearly_all.has_value());
    void* buffer = pixel_memory::allocate_pooled_buffer(16 * kMiB);
    pixel_memory::free_pooled_buffer(buffer, 16 * kMiB);
    EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, kept_before) << "kept beyond the budget";
  }
  // The same two calls as before, now with the reservation gone, so the only difference is the
  // room in the budget.
  void* buffer = pixel_memory::allocate_pooled_buffer(16 * kMiB);
  pixel_memory::free_pooled_buffer(buffer, 16 * kMiB);
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, kept_before + 16 * kMiB);

  // Once the budget admits more, the next fresh allocation gives back what no longer fits beside it.
  auto nearly_all = budget.try_reserve(budget.capacity() - budget.admitted() - 8 * kMiB);
  ASSERT_TRUE(nearly_all.has_value());
  // A kept 16 MiB buffer cannot serve 64 MiB, so this has to be a fresh allocation, and that is
  // the moment when the pool checks the budget again.
  void* other = pixel_memory::allocate_pooled_buffer(64 * kMiB);
  EXPECT_EQ(pixel_memory::pooled_buffer_bytes().kept, kept_before);
  pixel_memory::free_pooled_buffer(other, 64 * kMiB);
}

}  // namespace
}  // namespace velloquin::image_decode
