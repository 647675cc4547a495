/*
 * Builds an application and listens to its events, so that a test can hand out app() and
 * afterwards compare what events() returns.
 */
#pragma once

// Test support: a built application whose events are kept, in the order they were sent.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/application.hpp"

namespace velloquin::export_::testing {

class EventRecorder {
 public:
  EventRecorder() {
    framework::Builder builder;
    auto built = builder.build();
    if (!built) ADD_FAILURE() << built.error();
    app_.emplace(std::move(*built));
    // The listener keeps this, which stays valid because the mutex member makes the recorder
    // neither copyable nor movable.
    app_->handle().listen([this](std::string_view name, std::string_view payload) -> framework::EmitResult {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), std::string(payload)});
      return {};
    });
  }

  const framework::AppHandle& app() const { return app_->handle(); }

  struct Sent {
    std::string name;
    std::string payload;
  };
  // A copy taken under the lock, so a caller can walk it while further events arrive.
  std::vector<Sent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::optional<framework::Application> app_;
  mutable std::mutex mutex_;
  std::vector<Sent> events_;
};

}  // namespace velloquin::export_::testing
