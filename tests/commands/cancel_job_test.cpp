/*
 * Checks cancellation at two levels: cancel_job_body called straight on an AppState, and
 * cancel_job sent through CommandHarness, where argument decoding and reply encoding take part.
 * Both rest on the state's job registry: register_job hands back a flag, cancelling by identifier
 * sets it, and unregister_job ends that identifier's reach.
 */
#include "commands/cancel_job.hpp"

#include <gtest/gtest.h>

#include "commands/command_harness.hpp"

namespace velloquin::commands::testing {
namespace {

using json::Number;
using json::Value;

TEST(CancelJob, SetsTheFlagOfARegisteredJobOnly) {
  auto state = state::AppState::create();
  auto flag = state->register_job("export-1");
  ASSERT_TRUE(flag);
  // An unknown identifier must leave the flag clear, so this runs before the matching call sets
  // it.
  EXPECT_EQ(cancel_job_body(*state, "export-2"), false);
  EXPECT_FALSE(flag->is_cancelled());
  EXPECT_EQ(cancel_job_body(*state, "export-1"), true);
  EXPECT_TRUE(flag->is_cancelled());
  // Until the job lets go of its identifier, asking again still reaches it.
  EXPECT_EQ(cancel_job_body(*state, "export-1"), true);
  // Once unregistered, the identifier answers false, even though the flag is still held here.
  state->unregister_job("export-1");
  EXPECT_EQ(cancel_job_body(*state, "export-1"), false);
}

TEST(CancelJob, AnswersThroughTheDispatcher) {
  CommandHarness harness;
  ASSERT_TRUE(harness.state().register_job("job"));
  const std::string prefix = "invalid args `jobId` for command `cancel_job`: ";
  struct Case {
    const char* name;
    framework::InvokePayload payload;
    InvokeReply expected;
  };
  // "Job" differs from the registered "job" only in letter case and must answer false, while the
  // surplus key in the first row is ignored. An empty array gets the same missing-key text as an
  // empty object.
  const Case cases[] = {
      {"registered", object({{"jobId", Value("job")}, {"extra", Value(Number::of_unsigned(1))}}), ok("true")},
      {"unknown", object({{"jobId", Value("Job")}}), ok("false")},
      {"empty arguments", object({}), error_text(prefix + "command cancel_job missing required key jobId")},
      {"arguments not an object", Value(json::Array{}),
       error_text(prefix + "command cancel_job missing required key jobId")},
      {"number", object({{"jobId", Value(Number::of_unsigned(7))}}),
       error_text(prefix + "invalid type: integer `7`, expected a string")},
      {"null", object({{"jobId", Value(nullptr)}}),
       error_text(prefix + "invalid type: null, expected a string")},
      {"bytes", framework::RawPayload{'{', '}'},
       error_text(prefix +
                  "command cancel_job expected a value for key jobId but the IPC call used a bytes payload")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(harness.dispatch("cancel_job", c.payload).get()), describe(c.expected));
  }
}

TEST(CancelJob, PoisonedRegistryIsAnsweredAsTheErrorObject) {
  CommandHarness harness;
  // Poisoning has to precede the dispatch. The failure then arrives as an error object with a
  // code, unlike the plain strings for bad arguments.
  harness.state().job_registry().poison_for_test();
  EXPECT_EQ(describe(harness.dispatch("cancel_job", object({{"jobId", Value("job")}})).get()),
            describe(error_object(ErrorCode::internal, "Job state is unavailable.")));
}

}  // namespace
}  // namespace velloquin::commands::testing
