/*
 * Tests a least-recently-used cache and the locked wrapper around it. The cache tests fill it to
 * eight entries, then read back keys and order to see what a lookup, a replacement or one store
 * too many does. The wrapper tests check that a miss is a success holding no value, and that once
 * the lock is poisoned both operations return an error. The last test causes the poisoning through
 * a real exception.
 */
#include "state/bounds_cache.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace velloquin::state {
namespace {

struct FakeAnalysis {
  int value = 0;
  std::string note;
  friend bool operator==(const FakeAnalysis&, const FakeAnalysis&) = default;
};

// Lists the keys from least to most recently used, so the front is the next to be evicted. Unlike
// lookup, walking the keys leaves the order alone.
std::vector<std::string> keys_in_use_order(const LruCache<FakeAnalysis>& cache) {
  std::vector<std::string> keys;
  cache.for_each_key([&](std::string_view key) { keys.emplace_back(key); });
  return keys;
}

std::string key(int i) {
  return "key-" + std::to_string(i);
}

TEST(LruCache, NinthStoreEvictsTheLeastRecentlyUsed) {
  struct Case {
    const char* name;
    std::vector<int> touched_before_ninth;
    int evicted;
  };
  // In the third row, looking up 2 and then 1 turns the order into 3, 4, 5, 6, 7, 8, 2, 1, so the
  // ninth store drops 3.
  const Case cases[] = {
      {"untouched", {}, 1},
      {"first looked up", {1}, 2},
      {"first two looked up", {2, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LruCache<FakeAnalysis> cache(8);
    for (int i = 1; i <= 8; ++i) cache.store(key(i), FakeAnalysis{i, ""});
    for (int i : c.touched_before_ninth) EXPECT_TRUE(cache.lookup(key(i)));
    cache.store(key(9), FakeAnalysis{9, ""});
    EXPECT_EQ(cache.size(), 8u);
    EXPECT_FALSE(cache.lookup(key(c.evicted)));
    // These lookups reorder the entries, but nothing is stored afterwards, so they cannot cause
    // another eviction.
    for (int i = 1; i <= 9; ++i) {
      if (i != c.evicted) {
        EXPECT_EQ(cache.lookup(key(i)), (FakeAnalysis{i, ""})) << i;
      }
    }
  }
}

TEST(LruCache, StoringACachedKeyReplacesAndMovesItWithoutEviction) {
  LruCache<FakeAnalysis> cache(8);
  for (int i = 1; i <= 8; ++i) cache.store(key(i), FakeAnalysis{i, ""});
  // The cache is full here. A replacement that was treated as a new entry would push one out and
  // leave key(2) missing from the list below.
  cache.store(key(1), FakeAnalysis{100, "replaced"});
  EXPECT_EQ(cache.size(), 8u);
  EXPECT_EQ(keys_in_use_order(cache),
            (std::vector<std::string>{key(2), key(3), key(4), key(5), key(6), key(7), key(8), key(1)}));
  EXPECT_EQ(cache.lookup(key(1)), (FakeAnalysis{100, "replaced"}));
  // The replacement moved key(1) to the back, so key(2) is now the oldest and makes room.
  cache.store(key(9), FakeAnalysis{9, ""});
  EXPECT_FALSE(cache.lookup(key(2)));
}

TEST(LruCache, MissChangesNothingAndHitChangesOnlyTheOrder) {
  LruCache<FakeAnalysis> cache(8);
  cache.store("a", FakeAnalysis{1, ""});
  cache.store("b", FakeAnalysis{2, ""});
  EXPECT_FALSE(cache.lookup("c"));
  EXPECT_FALSE(cache.lookup("A"));  // keys compare byte for byte
  EXPECT_EQ(keys_in_use_order(cache), (std::vector<std::string>{"a", "b"}));
  auto hit = cache.lookup("a");
  ASSERT_TRUE(hit);
  hit->value = 99;  // the caller's copy, not the cached value
  EXPECT_EQ(keys_in_use_order(cache), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(cache.lookup("a")->value, 1);
}

TEST(LruCache, ManyDistinctKeysKeepOnlyTheNewest) {
  LruCache<FakeAnalysis> cache(8);
  for (int i = 0; i < 1000; ++i) cache.store(key(i), FakeAnalysis{i, std::string(100, 'x')});
  EXPECT_EQ(cache.size(), 8u);
  std::vector<std::string> expected;
  // Of keys 0 to 999 the last eight remain, 992 to 999, in the order they were stored.
  for (int i = 992; i < 1000; ++i) expected.push_back(key(i));
  EXPECT_EQ(keys_in_use_order(cache), expected);
}

TEST(BoundsCache, StoresAndLooksUp) {
  BoundsCache<FakeAnalysis> cache;
  ASSERT_TRUE(cache.store_cached_bounds("k", FakeAnalysis{3, "three"}));
  auto hit = cache.lookup_cached_bounds("k");
  ASSERT_TRUE(hit);
  EXPECT_EQ(*hit, (FakeAnalysis{3, "three"}));
  auto miss = cache.lookup_cached_bounds("other");
  // The outer result says whether the cache could be used at all; the optional inside it tells a
  // hit from a miss.
  ASSERT_TRUE(miss);
  EXPECT_FALSE(miss->has_value());
}

TEST(BoundsCache, PoisonedCacheFailsBothOperations) {
  BoundsCache<FakeAnalysis> cache;
  // Stored before the poisoning, so the failed lookup below cannot be mistaken for a missing key.
  ASSERT_TRUE(cache.store_cached_bounds("k", FakeAnalysis{3, ""}));
  cache.poison_for_test();
  auto lookup = cache.lookup_cached_bounds("k");
  ASSERT_FALSE(lookup);
  EXPECT_EQ(lookup.error(), error::new_app_error(ErrorCode::internal, "Bounds cache state is unavailable."));
  auto store = cache.store_cached_bounds("k2", FakeAnalysis{4, ""});
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error(), error::new_app_error(ErrorCode::internal, "Bounds cache state is unavailable."));
}

// A copy that fails while the cache's lock is held leaves the cache poisoned, as any fault
// of a holder does.
struct CopyCanFail {
  // Shared by all instances, so it must be off while the test stores its value and switched off
  // again afterwards.
  static inline bool fail_copies = false;
  int value = 0;
  CopyCanFail() = default;
  explicit CopyCanFail(int v) : value(v) {}
  // Only copy construction looks at the switch; moves and assignments do not throw through it.
  CopyCanFail(const CopyCanFail& other) : value(other.value) {
    if (fail_copies) throw std::runtime_error("copy failed");
  }
  CopyCanFail(CopyCanFail&&) noexcept = default;
  CopyCanFail& operator=(const CopyCanFail&) = default;
  CopyCanFail& operator=(CopyCanFail&&) noexcept = default;
};

TEST(BoundsCache, FaultWhileHoldingTheLockPoisonsIt) {
  BoundsCache<CopyCanFail> cache;
  ASSERT_TRUE(cache.store_cached_bounds("k", CopyCanFail(1)));
  // Turned on after the store, so that the first copy to fail is the one lookup makes of the
  // cached value.
  CopyCanFail::fail_copies = true;
  EXPECT_THROW((void)cache.lookup_cached_bounds("k"), std::runtime_error);
  // With copies working again, the error below can only come from the poisoned lock and not from a
  // second failed copy.
  CopyCanFail::fail_copies = false;
  auto after = cache.lookup_cached_bounds("k");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message, "Bounds cache state is unavailable.");
}

}  // namespace
}  // namespace velloquin::state
