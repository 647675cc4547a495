/*
 * Tests the table that maps the identifier of a running job to its cancel flag. A job registers
 * and receives a flag, anyone who knows the identifier can signal it, and the job unregisters when
 * it is done. The tests check that an identifier has one holder at a time, that a flag stays
 * usable after its entry is gone, that identifiers compare byte for byte, and what each operation
 * does once the registry is poisoned.
 */
#include "state/job_registry.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace velloquin::state {
namespace {

// Compares part by part so that a failure names the one that differs, and also requires that no
// detail is attached.
void expect_error(const AppError& error, ErrorCode code, std::string_view message) {
  EXPECT_EQ(error.code, code);
  EXPECT_EQ(error.message, message);
  EXPECT_FALSE(error.detail.has_value());
}

TEST(JobRegistry, CancelReachesTheJobsOwnFlag) {
  JobRegistry jobs;
  auto flag = jobs.register_job("export-1");
  ASSERT_TRUE(flag);
  EXPECT_FALSE(flag->is_cancelled());
  // The answer has three outcomes: true when a job was found and signalled, false when the
  // identifier is unknown, and an error when the registry cannot be used.
  EXPECT_EQ(jobs.signal_job_cancel("export-1"), true);
  EXPECT_TRUE(flag->is_cancelled());
  // Again, before the job has released its registration.
  EXPECT_EQ(jobs.signal_job_cancel("export-1"), true);
  jobs.unregister_job("export-1");
  EXPECT_EQ(jobs.signal_job_cancel("export-1"), false);
  EXPECT_TRUE(flag->is_cancelled());  // the job's handle outlives the registration
}

TEST(JobRegistry, SecondRegistrationConflictsAndLeavesTheFirstAlone) {
  JobRegistry jobs;
  auto first = jobs.register_job("job");
  ASSERT_TRUE(first);
  auto second = jobs.register_job("job");
  ASSERT_FALSE(second);
  expect_error(second.error(), ErrorCode::conflict, "A job with this identifier is already active.");
  // The refused registration must not have replaced the entry, so the signal still has to arrive
  // at the first flag.
  EXPECT_EQ(jobs.signal_job_cancel("job"), true);
  EXPECT_TRUE(first->is_cancelled());
}

TEST(JobRegistry, ReRegistrationAfterReleaseGetsAFreshFlag) {
  JobRegistry jobs;
  auto old_flag = jobs.register_job("job");
  ASSERT_TRUE(old_flag);
  // Cancelled before the release, so that a flag reused for the next job would show up as already
  // cancelled.
  ASSERT_EQ(jobs.signal_job_cancel("job"), true);
  jobs.unregister_job("job");
  auto new_flag = jobs.register_job("job");
  ASSERT_TRUE(new_flag);
  EXPECT_FALSE(new_flag->is_cancelled());
  EXPECT_FALSE(new_flag->shares_flag_with(*old_flag));
}

TEST(JobRegistry, UnknownIdentifiersChangeNothing) {
  JobRegistry jobs;
  auto flag = jobs.register_job("a");
  ASSERT_TRUE(flag);
  jobs.unregister_job("b");
  EXPECT_EQ(jobs.signal_job_cancel("b"), false);
  EXPECT_EQ(jobs.signal_job_cancel("A"), false);  // identifiers are compared exactly
  EXPECT_EQ(jobs.signal_job_cancel(""), false);
  EXPECT_FALSE(flag->is_cancelled());
  // Still refused, which shows that unregistering "b" did not remove "a".
  EXPECT_FALSE(jobs.register_job("a"));
}

TEST(JobRegistry, IdentifiersAreWholeByteStrings) {
  JobRegistry jobs;
  // The explicit length of 5 keeps the NUL and the byte after it. If comparison stopped at the
  // NUL, all three identifiers here would be "job" and the second registration would conflict.
  const std::string with_nul("job\0x", 5);
  ASSERT_TRUE(jobs.register_job(with_nul));
  ASSERT_TRUE(jobs.register_job("job"));
  EXPECT_EQ(jobs.signal_job_cancel(std::string("job\0y", 5)), false);
}

TEST(JobRegistry, PoisonedRegistryFailsOrSkipsAsEachOperationRequires) {
  JobRegistry jobs;
  auto flag = jobs.register_job("job");
  ASSERT_TRUE(flag);
  jobs.poison_for_test();

  auto registered = jobs.register_job("other");
  ASSERT_FALSE(registered);
  expect_error(registered.error(), ErrorCode::internal, "Job state is unavailable.");

  auto signalled = jobs.signal_job_cancel("job");
  ASSERT_FALSE(signalled);
  expect_error(signalled.error(), ErrorCode::internal, "Job state is unavailable.");
  // A signal that fails must not have set the flag on the way.
  EXPECT_FALSE(flag->is_cancelled());

  jobs.unregister_job("job");  // silently skipped
  EXPECT_FALSE(jobs.register_job("job"));
}

TEST(JobRegistry, ConcurrentRegistrationsOfOneIdentifierAdmitExactlyOne) {
  JobRegistry jobs;
  std::atomic<int> admitted{0};
  std::atomic<int> conflicts{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        // All six threads try the same identifier in each round, and nothing unregisters it. A
        // thread that arrives late therefore still meets a conflict.
        auto flag = jobs.register_job("shared-" + std::to_string(round));
        if (flag) {
          admitted.fetch_add(1);
        } else if (flag.error().code == ErrorCode::conflict) {
          conflicts.fetch_add(1);
        }
        (void)jobs.signal_job_cancel("shared-" + std::to_string(round));
      }
    });
  }
  // The totals are final only once every thread has ended.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(admitted.load(), 200);
  // Six threads with 200 rounds make 1,200 attempts: 200 admitted and 1,000 refused. An error of
  // another kind is counted in neither total and would leave this one short.
  EXPECT_EQ(conflicts.load(), 200 * 5);
}

}  // namespace
}  // namespace velloquin::state
