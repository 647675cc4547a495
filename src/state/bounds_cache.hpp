#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error/app_error.hpp"
#include "state/lru_cache.hpp"
#include "state/poisonable.hpp"

namespace velloquin::state {

inline constexpr std::size_t kBoundsCacheCapacity = 8;
inline constexpr std::string_view kBoundsCacheUnavailableMessage = "Bounds cache state is unavailable.";

// The most recent bounds analyses by cache key. The key text is opaque here and compared
// byte for byte. Each operation holds the lock only for its in-memory work.
//
// A template over the analysis record so that this layer does not depend on where the
// record is defined; the application uses BoundsCache<model::BoundsAnalysisResult>.
template <class Analysis>
class BoundsCache {
 public:
  BoundsCache() : entries_(std::in_place, kBoundsCacheCapacity) {}

  // A copy of the cached result (its key becomes the most recently used), or nothing on a
  // miss; internal when the cache is poisoned.
  Result<std::optional<Analysis>> lookup_cached_bounds(std::string_view key) {
    auto entries = entries_.lock();
    if (!entries) return fail(unavailable());
    return entries->lookup(key);
  }

  // Takes over the key and the result, replacing any earlier result under the key; the
  // least recently used entries beyond 8 are evicted. A poisoned cache discards both,
  // changes nothing and fails with internal.
  Status store_cached_bounds(std::string key, Analysis result) {
    auto entries = entries_.lock();
    if (!entries) return fail(unavailable());
    entries->store(std::move(key), std::move(result));
    return {};
  }

  void poison_for_test() noexcept { entries_.poison_for_test(); }

 private:
  static AppError unavailable() {
    return error::new_app_error(ErrorCode::internal, kBoundsCacheUnavailableMessage);
  }

  Poisonable<LruCache<Analysis>> entries_;
};

}  // namespace velloquin::state
