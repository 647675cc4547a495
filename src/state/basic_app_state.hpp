#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error/app_error.hpp"
#include "state/bounds_cache.hpp"
#include "state/cancel_flag.hpp"
#include "state/completed_batch_outputs.hpp"
#include "state/job_registry.hpp"
#include "state/request_generation.hpp"

namespace velloquin::state {

// The one piece of mutable state that outlives a command: the running cancellable jobs,
// the two request-generation counters, the bounds cache and the completed batch outputs.
// Created empty at start-up, shared with every command through std::shared_ptr, never
// saved. Every operation may be called from any thread at the same time as any other;
// each takes at most one lock, only for in-memory work, and calls nothing while holding
// it, so there is no lock order to keep.
//
// A template over the bounds analysis record only so that this layer need not know where
// that record lives; the application's AppState names the record.
template <class BoundsAnalysis>
class BasicAppState {
 public:
  static std::shared_ptr<BasicAppState> create() {
    return std::shared_ptr<BasicAppState>(new BasicAppState());
  }

  BasicAppState(const BasicAppState&) = delete;
  BasicAppState& operator=(const BasicAppState&) = delete;

  Result<CancelFlag> register_job(std::string_view job_id) { return jobs_.register_job(job_id); }
  void unregister_job(std::string_view job_id) { jobs_.unregister_job(job_id); }
  Result<bool> signal_job_cancel(std::string_view job_id) { return jobs_.signal_job_cancel(job_id); }

  Result<std::optional<BoundsAnalysis>> lookup_cached_bounds(std::string_view key) {
    return bounds_cache_.lookup_cached_bounds(key);
  }
  Status store_cached_bounds(std::string key, BoundsAnalysis result) {
    return bounds_cache_.store_cached_bounds(std::move(key), std::move(result));
  }

  Result<bool> is_completed_batch_output(const std::filesystem::path& path) const {
    return completed_outputs_->is_completed_batch_output(path);
  }

  // Shared handles: bodies keep them for as long as they run.
  const std::shared_ptr<RequestGeneration>& preview_generation() const noexcept {
    return preview_generation_;
  }
  const std::shared_ptr<RequestGeneration>& bounds_generation() const noexcept { return bounds_generation_; }
  const std::shared_ptr<CompletedBatchOutputs>& completed_outputs() const noexcept {
    return completed_outputs_;
  }

  JobRegistry& job_registry() noexcept { return jobs_; }
  BoundsCache<BoundsAnalysis>& bounds_cache() noexcept { return bounds_cache_; }

 private:
  BasicAppState()
      : preview_generation_(std::make_shared<RequestGeneration>()),
        bounds_generation_(std::make_shared<RequestGeneration>()),
        completed_outputs_(std::make_shared<CompletedBatchOutputs>()) {}

  JobRegistry jobs_;
  std::shared_ptr<RequestGeneration> preview_generation_;
  std::shared_ptr<RequestGeneration> bounds_generation_;
  BoundsCache<BoundsAnalysis> bounds_cache_;
  std::shared_ptr<CompletedBatchOutputs> completed_outputs_;
};

}  // namespace velloquin::state
