#pragma once

#include <condition_variable>
#include <cstddef>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "framework/core/front_end.hpp"

namespace velloquin::framework::automation {

// The front end of velloquin-automation: the same application as the window, driven by
// JSON lines. Each input line is one call; each reply and each event is one output line,
// written whole under one lock, in the order they happen. Calls run concurrently, as in
// the window: the loop reads on while earlier calls are still at work. At the end of the
// input it waits for every reply still due and exits with 0.
//
// A line it cannot take is answered with an "err" line when its id could be read, and
// otherwise reported on the diagnostics stream; either way the loop goes on.
class AutomationHost final : public FrontEnd {
 public:
  AutomationHost(std::istream& input, std::ostream& output, std::ostream& diagnostics)
      : input_(input), output_(output), diagnostics_(diagnostics) {}

  std::expected<void, std::string> build(const AppHandle& app, const Context& context) override;
  int run(const AppHandle& app) override;

 private:
  void handle_line(const AppHandle& app, std::string_view line);
  void write_line(std::string_view line);
  void call_started();
  void call_answered();
  void wait_for_replies();

  CallOrigin origin_;
  std::istream& input_;
  std::ostream& output_;
  std::ostream& diagnostics_;

  std::mutex output_mutex_;

  std::mutex pending_mutex_;
  std::condition_variable all_answered_;
  std::size_t pending_ = 0;
};

}  // namespace velloquin::framework::automation
