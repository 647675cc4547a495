/*
 * Runs the plain, registered, preview and bounds command wrappers against a harness with an
 * executor and application state, giving them small bodies of the tests' own. A wrapper reads the
 * command's argument from the payload, does its bookkeeping (job registry, generation counter,
 * bounds cache), runs the body on the blocking pool where one is needed and answers with the
 * written result or an error. An argument that cannot be read is answered as plain text before any
 * bookkeeping; later failures are answered as error objects. Tests call harness.start, wait on the
 * reply and compare its description as text.
 */
#include "commands/async_wrapper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <tuple>

#include "commands/command_harness.hpp"
#include "commands/command_table.hpp"
#include "json/writer.hpp"
#include "model/engine/descriptor.hpp"

// Requests of the shape the real ones have where the wrappers look: a job identifier, a
// generation number. Their bodies are the tests' own.
namespace velloquin::commands::testing {

// Both members must be in the payload: the default of `work` serves C++ code only, and a request
// without it is answered "missing field `work`".
struct JobRequest {
  std::string jobId;
  std::uint32_t work = 0;
};

// The generation is compared with a counter, while `frames` goes into the bounds cache key, so a
// test can vary one and keep the other.
struct GenerationRequest {
  std::uint64_t generationId = 0;
  std::string frames;
};

}  // namespace velloquin::commands::testing

namespace velloquin::model {

// Specializations belong in the namespace of the primary template, and must be seen before a
// wrapper is instantiated with the type, hence the break in the namespaces here. The name turns up
// in error texts ("expected struct JobRequest") and the field names are the JSON keys.
template <>
struct RecordTraits<commands::testing::JobRequest> {
  static constexpr std::string_view name = "JobRequest";
  static constexpr auto fields =
      std::make_tuple(engine::field("jobId", &commands::testing::JobRequest::jobId),
                      engine::field("work", &commands::testing::JobRequest::work));
};

template <>
struct RecordTraits<commands::testing::GenerationRequest> {
  static constexpr std::string_view name = "GenerationRequest";
  static constexpr auto fields =
      std::make_tuple(engine::field("generationId", &commands::testing::GenerationRequest::generationId),
                      engine::field("frames", &commands::testing::GenerationRequest::frames));
};

}  // namespace velloquin::model

namespace velloquin::commands::testing {
namespace {

using json::Number;
using json::Value;
using model::BoundsAnalysisResult;
using state::CancelFlag;
using state::RequestGeneration;

// Serves as the writer that the wrappers call on the body's value. A decimal number is valid JSON
// as it stands.
std::string write_number(std::uint32_t n) {
  return std::to_string(n);
}

// Wraps the record under the key `request`: job_payload("a", 0) is
// {"request":{"jobId":"a","work":0}}.
Value job_payload(std::string_view job_id, std::uint32_t work = 0) {
  return object({{"request", object({{"jobId", Value(std::string(job_id))},
                                     {"work", Value(Number::of_unsigned(work))}})}});
}

Value generation_payload(std::uint64_t generation, std::string_view frames) {
  return object({{"request", object({{"generationId", Value(Number::of_unsigned(generation))},
                                     {"frames", Value(std::string(frames))}})}});
}

// A payload without keys. Its bytes play no part: a command with an argument refuses it by kind,
// and one without arguments ignores it.
const framework::InvokePayload kBytes = framework::RawPayload{1, 2, 3};

// --- The common flow ------------------------------------------------------------------

TEST(PlainWrapper, AnswersTheWrittenResultOrTheBodyErrorUnchanged) {
  CommandHarness harness;
  const AppError refused = error::app_error_with_detail(ErrorCode::unsafe_path, "Refused \"here\".", "");
  struct Case {
    const char* name;
    Result<std::uint32_t> outcome;
    InvokeReply expected;
  };
  const Case cases[] = {
      {"result", 42u, ok("42")},
      {"error with an empty detail", fail(refused), error_object(refused)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = harness.start(
        [outcome = c.outcome](InvokeCall call) {
          run_plain_command<kSampleFramePixel, JobRequest>(
              std::move(call),
              [outcome](JobRequest request) -> Result<std::uint32_t> {
                // The outcome is captured by value, so the body on another thread owns what it
                // returns. For the value case 42 + 0 is answered as 42.
                if (!outcome) return outcome;
                return *outcome + request.work;
              },
              write_number);
        },
        "sample_frame_pixel", job_payload("a", 0));
    EXPECT_EQ(describe(reply.get()), describe(c.expected));
  }
}

TEST(PlainWrapper, UnreadableArgumentIsAnsweredAsTextAndNoBodyRuns) {
  CommandHarness harness;
  struct Case {
    const char* name;
    framework::InvokePayload payload;
    std::string expected;
  };
  // Argument and command come first, then the reason, so the four cases below differ only in what
  // follows.
  const std::string prefix = "invalid args `request` for command `sample_frame_pixel`: ";
  const Case cases[] = {
      {"missing key", object({{"other", Value(true)}}),
       prefix + "command sample_frame_pixel missing required key request"},
      {"wrong type", object({{"request", Value(Number::of_unsigned(5))}}),
       prefix + "invalid type: integer `5`, expected struct JobRequest"},
      {"member missing", object({{"request", object({{"jobId", Value("j")}})}}),
       prefix + "missing field `work`"},
      {"bytes payload", kBytes,
       prefix + "command sample_frame_pixel expected a value for key request but the IPC call used a bytes "
                "payload"},
  };
  std::atomic<int> ran{0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = harness.start(
        [&ran](InvokeCall call) {
          run_plain_command<kSampleFramePixel, JobRequest>(
              std::move(call),
              [&ran](JobRequest) -> Result<std::uint32_t> {
                ++ran;
                return 0u;
              },
              write_number);
        },
        "sample_frame_pixel", c.payload);
    EXPECT_EQ(describe(reply.get()), describe(error_text(c.expected)));
  }
  EXPECT_EQ(ran.load(), 0);
}

TEST(PlainWrapper, CommandWithoutArgumentsIgnoresWhateverArrives) {
  CommandHarness harness;
  // No object shape is demanded of a command without arguments: an unneeded key, a bare null and
  // raw bytes are answered like an empty object.
  const framework::InvokePayload payloads[] = {object({}), object({{"request", Value(nullptr)}}),
                                               Value(nullptr), kBytes};
  for (const auto& payload : payloads) {
    auto reply = harness.start(
        [](InvokeCall call) {
          run_plain_command<kHealthCheck, NoArguments>(
              std::move(call), []() -> Result<std::uint32_t> { return 7u; }, write_number);
        },
        "health_check", payload);
    EXPECT_EQ(describe(reply.get()), describe(ok("7")));
  }
}

// The body runs on the blocking pool and the answer comes from a worker thread, so no
// worker waits for a body.
TEST(PlainWrapper, BodyRunsOnTheBlockingPool) {
  CommandHarness harness;
  framework::Executor& runtime = harness.app().runtime();
  std::atomic<bool> body_on_blocking{false};
  std::atomic<bool> answer_on_worker{false};
  // The last argument of start is called as the answer is given, on the thread that gives it, so
  // it can record which kind of thread that is.
  auto reply = harness.start(
      [&](InvokeCall call) {
        // A body that returns Status has no value to write, so its writer takes no arguments and
        // supplies the JSON null.
        run_plain_command<kHealthCheck, NoArguments>(
            std::move(call),
            [&]() -> Status {
              body_on_blocking = runtime.on_blocking_thread();
              return {};
            },
            [] { return std::string("null"); });
      },
      "health_check", object({}), [&] { answer_on_worker = runtime.on_worker_thread(); });
  // get() waits for the answer, so both flags have been set by the time they are read.
  EXPECT_EQ(describe(reply.get()), describe(ok("null")));
  EXPECT_TRUE(body_on_blocking);
  EXPECT_TRUE(answer_on_worker);
}

TEST(PlainWrapper, BodyThatThrowsIsAnsweredAsTheCommandsJoinFailure) {
  CommandHarness harness;
  auto reply = harness.start(
      [](InvokeCall call) {
        // The exception does not escape the pool: its text ends up in the detail, and the message
        // is the command's own. The argument here is a bare string under the key `path`, so not
        // every command reads `request`.
        run_plain_command<kCleanupWorkspace, std::string>(
            std::move(call), [](std::string) -> Status { throw std::runtime_error("disk on fire"); },
            [] { return std::string("null"); });
      },
      "cleanup_workspace", object({{"path", Value("/x")}}));
  EXPECT_EQ(describe(reply.get()), describe(error_object(error::app_error_with_detail(
                                       ErrorCode::internal, "Workspace cleanup could not run.",
                                       "The blocking task ended with an exception: disk on fire"))));
}

// --- Registered jobs ------------------------------------------------------------------

// A cancellable command whose body waits for the gate (unless it is null) and then ends as
// `finish` says: with the work count, an error, or a throw.
enum class Finish { value, error, fault };

// The closure copies the pointers, not what they point to. The gate, counter and flag must
// therefore outlive the body, and the tests see to that by waiting for the reply before they leave
// the scope.
std::function<void(InvokeCall)> export_like(Gate* gate, Finish finish, std::atomic<int>* ran = nullptr,
                                            CancelFlag* seen_flag = nullptr) {
  return [=](InvokeCall call) {
    run_registered_command<kExportFrames, JobRequest>(
        std::move(call), &JobRequest::jobId,
        [=](JobRequest request, CancelFlag flag, framework::AppHandle) -> Result<std::uint32_t> {
          // The flag is handed out before the count that the test waits for.
          if (seen_flag != nullptr) *seen_flag = flag;
          if (ran != nullptr) ++*ran;
          // When wait() gives up, the body ends with an error of its own, so a gate that is not
          // opened fails the comparison instead of hanging the test.
          if (gate != nullptr && !gate->wait())
            return fail(error::new_app_error(ErrorCode::internal, "hung"));
          switch (finish) {
            case Finish::value:
              return request.work;
            case Finish::error:
              return fail(error::new_app_error(ErrorCode::export_failed, "Export failed."));
            case Finish::fault:
              throw std::runtime_error("fault");
          }
          // Each enumerator returns or throws above; this covers a value outside the enum.
          return 0u;
        },
        write_number);
  };
}

// Whatever the outcome, the identifier is registered while the body runs and is already
// released when the answer is given, so a new job may take it at once.
TEST(RegisteredWrapper, JobIsHeldWhileTheBodyRunsAndReleasedBeforeTheAnswer) {
  struct Case {
    const char* name;
    Finish finish;
    InvokeReply expected;
  };
  const Case cases[] = {
      {"result", Finish::value, ok("3")},
      {"body error", Finish::error, error_object(ErrorCode::export_failed, "Export failed.")},
      {"fault", Finish::fault,
       error_object(error::app_error_with_detail(ErrorCode::internal, "Export could not run.",
                                                 "The blocking task ended with an exception: fault"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness harness;
    Gate gate;
    CancelFlag seen;
    std::atomic<int> ran{0};
    // Stays -1 if the callback does not run; otherwise 0 means that the identifier was free and 1
    // that it was still held.
    std::atomic<int> registered_at_answer{-1};
    auto reply = harness.start(export_like(&gate, c.finish, &ran, &seen), "export_frames",
                               job_payload("job-1", 3), [&] {
                                 // Registering is the test of being free. The probe gives the
                                 // identifier back at once, since otherwise the last check of this
                                 // case would find a job to cancel.
                                 auto probe = harness.state().register_job("job-1");
                                 registered_at_answer = probe ? 0 : 1;
                                 if (probe) harness.state().unregister_job("job-1");
                               });
    // Until the body has counted itself, the identifier may not be registered and `seen` may not
    // be written, so the second job would race with the first.
    ASSERT_TRUE(framework::testing::eventually([&] { return ran.load() == 1; }));
    // A second job under the same identifier is refused while the first runs.
    auto conflict =
        harness.start(export_like(nullptr, Finish::value, &ran), "export_frames", job_payload("job-1"));
    EXPECT_EQ(describe(conflict.get()),
              describe(error_object(ErrorCode::conflict, "A job with this identifier is already active.")));
    EXPECT_EQ(ran.load(), 1);
    // The refusal must leave the first job's flag alone.
    EXPECT_FALSE(seen.is_cancelled());
    gate.open();
    EXPECT_EQ(describe(reply.get()), describe(c.expected));
    EXPECT_EQ(registered_at_answer.load(), 0);
    EXPECT_EQ(harness.state().signal_job_cancel("job-1"), false);
  }
}

TEST(RegisteredWrapper, CancelJobReachesTheRunningBody) {
  CommandHarness harness;
  auto reply = harness.start(
      [](InvokeCall call) {
        run_registered_command<kExtractFrames, JobRequest>(
            std::move(call), &JobRequest::jobId,
            [](JobRequest, CancelFlag flag, framework::AppHandle) -> Result<std::uint32_t> {
              // The body ends only by the flag or when the polling gives up. In the second case it
              // answers 0, which the comparison below rejects.
              const bool stopped = framework::testing::eventually([&] { return flag.is_cancelled(); });
              if (!stopped) return 0u;
              return fail(error::new_app_error(ErrorCode::cancelled, "Frame extraction was cancelled."));
            },
            write_number);
      },
      "extract_frames", job_payload("extract-7"));
  // Through the dispatcher, as the interface does it; false until the wrapper has registered.
  ASSERT_TRUE(framework::testing::eventually([&] {
    return describe(harness.dispatch("cancel_job", object({{"jobId", Value("extract-7")}})).get()) ==
           "ok true";
  }));
  EXPECT_EQ(describe(reply.get()),
            describe(error_object(ErrorCode::cancelled, "Frame extraction was cancelled.")));
  // The finished job has given up its identifier, so the same request now finds nothing.
  EXPECT_EQ(describe(harness.dispatch("cancel_job", object({{"jobId", Value("extract-7")}})).get()),
            "ok false");
}

TEST(RegisteredWrapper, RefusalsRegisterNothingAndRunNothing) {
  CommandHarness harness;
  std::atomic<int> ran{0};
  auto missing = harness.start(export_like(nullptr, Finish::value, &ran), "export_frames",
                               object({{"request", object({{"work", Value(Number::of_unsigned(1))}})}}));
  EXPECT_EQ(
      describe(missing.get()),
      describe(error_text("invalid args `request` for command `export_frames`: missing field `jobId`")));

  // Comes after the reading error so that the first refusal is seen with a working registry. Now
  // the record reads well, but registering fails.
  harness.state().job_registry().poison_for_test();
  auto poisoned = harness.start(export_like(nullptr, Finish::value, &ran), "export_frames", job_payload("j"));
  EXPECT_EQ(describe(poisoned.get()),
            describe(error_object(ErrorCode::internal, "Job state is unavailable.")));
  EXPECT_EQ(ran.load(), 0);
}

TEST(RegisteredWrapper, BodyGetsTheApplicationHandle) {
  CommandHarness harness;
  std::atomic<bool> same{false};
  auto reply = harness.start(
      [&](InvokeCall call) {
        // The identifier may be computed as well as taken from a member: this job is registered as
        // "run:r".
        run_registered_command<kRunBatch, JobRequest>(
            std::move(call), [](const JobRequest& r) { return "run:" + r.jobId; },
            [&](JobRequest, CancelFlag, framework::AppHandle app) -> Result<std::uint32_t> {
              same = app == harness.app();
              return 1u;
            },
            write_number);
      },
      "run_batch", job_payload("r"));
  EXPECT_EQ(describe(reply.get()), describe(ok("1")));
  EXPECT_TRUE(same);
}

// Once the runtime has shut down it refuses the body; the call is still answered, as a
// body that could not run, and the identifier does not stay registered.
TEST(RegisteredWrapper, BodyRefusedByAStoppedRuntimeReleasesTheJob) {
  CommandHarness harness;
  // Taken before the shutdown, so the registry can still be asked at the end whether the job was
  // released.
  std::shared_ptr<state::AppState> state = harness.shared_state();
  framework::AppHandle survivor = harness.shut_down();
  std::atomic<int> ran{0};
  auto reply = harness.start(export_like(nullptr, Finish::value, &ran), "export_frames", job_payload("late"),
                             {}, survivor);
  EXPECT_EQ(describe(reply.get()), describe(error_object(error::app_error_with_detail(
                                       ErrorCode::internal, "Export could not run.", kBodyRefusedText))));
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(state->signal_job_cancel("late"), false);
}

// --- Previews -------------------------------------------------------------------------

// A preview body that, as the real one does, compares the counter with its request.
std::function<void(InvokeCall)> preview_like(std::atomic<std::uint64_t>* seen,
                                             std::shared_ptr<RequestGeneration>* handle) {
  // Both pointers are written through by the body on its own thread. The tests read them after
  // get(), and a handle that is still null means that no body ran.
  return [=](InvokeCall call) {
    run_preview_command<kRenderProcessedPreview, GenerationRequest>(
        std::move(call),
        [=](GenerationRequest request, std::shared_ptr<RequestGeneration> counter) -> Result<std::uint32_t> {
          *seen = counter->current();
          *handle = counter;
          // A request older than the counter has been superseded; with the counter at 9, request 9
          // is current and request 5 is not.
          if (!counter->is_current(request.generationId)) {
            return fail(error::new_app_error(ErrorCode::cancelled, "The preview request was superseded."));
          }
          return 1u;
        },
        write_number);
  };
}

TEST(PreviewWrapper, RaisesTheCounterBeforeTheBodyAndHandsItOver) {
  CommandHarness harness;
  const auto& counter = harness.state().preview_generation();
  std::atomic<std::uint64_t> seen{0};
  std::shared_ptr<RequestGeneration> handle;

  auto current =
      harness.start(preview_like(&seen, &handle), "render_processed_preview", generation_payload(9, ""));
  EXPECT_EQ(describe(current.get()), describe(ok("1")));
  EXPECT_EQ(seen.load(), 9u);
  // The same object, not a copy, so a body can see a later request raise the counter while it
  // works.
  EXPECT_EQ(handle, counter);

  // An older request cannot lower the counter and finds itself superseded.
  auto older =
      harness.start(preview_like(&seen, &handle), "render_processed_preview", generation_payload(5, ""));
  EXPECT_EQ(describe(older.get()),
            describe(error_object(ErrorCode::cancelled, "The preview request was superseded.")));
  // Raising keeps the higher value: 9 stays after a request for 5.
  EXPECT_EQ(counter->current(), 9u);
  // Previews and bounds analyses have separate counters, so neither supersedes the other.
  EXPECT_EQ(harness.state().bounds_generation()->current(), 0u);
}

TEST(PreviewWrapper, UnreadableRequestRaisesNothing) {
  CommandHarness harness;
  std::atomic<std::uint64_t> seen{0};
  std::shared_ptr<RequestGeneration> handle;
  // The generation 4 is readable, but the record fails as a whole for want of `frames`, so not
  // even that number reaches the counter.
  auto reply =
      harness.start(preview_like(&seen, &handle), "render_processed_preview",
                    object({{"request", object({{"generationId", Value(Number::of_unsigned(4))}})}}));
  EXPECT_EQ(describe(reply.get()),
            describe(error_text(
                "invalid args `request` for command `render_processed_preview`: missing field `frames`")));
  EXPECT_EQ(harness.state().preview_generation()->current(), 0u);
  EXPECT_EQ(handle, nullptr);
}

// --- Bounds analysis ------------------------------------------------------------------

std::string write_analysis(const BoundsAnalysisResult& result) {
  // Writes just the members that the tests tell answers apart by. Their order has to match
  // analysis_text, as the answers are compared as text.
  json::Writer w;
  w.begin_object();
  w.member("generationId", result.generationId);
  w.member("sourceWidth", result.sourceWidth);
  w.member("cacheHit", result.cacheHit);
  w.end_object();
  return w.take();
}

std::string analysis_text(std::uint64_t generation, std::uint32_t width, bool hit) {
  return "{\"generationId\":" + std::to_string(generation) + ",\"sourceWidth\":" + std::to_string(width) +
         ",\"cacheHit\":" + (hit ? "true" : "false") + "}";
}

// One harness serves a whole test, so the counter and the cache carry over from one analyze() to
// the next and the order of the calls matters.
class BoundsWrapper : public ::testing::Test {
 protected:
  // How the next body ends; `width` tells the analyses apart.
  enum class Body { value, error, fault, overtaken, poisons_cache };

  // The same `frames` give the same cache key, whatever the generation, so a caller picks a hit or
  // a miss by that string. The closures hold `this`; take the reply before the test ends.
  PendingReply analyze(std::uint64_t generation, std::string frames, Body body = Body::value,
                       std::uint32_t width = 10) {
    return harness.start(
        [this, body, width](InvokeCall call) {
          run_bounds_command<kAnalyzeBounds, GenerationRequest>(
              std::move(call),
              [this](const GenerationRequest& request) {
                // Shows whether the counter was raised before the key is computed; the first test
                // expects 1 here for request 1.
                counter_at_key = harness.state().bounds_generation()->current();
                return "key:" + request.frames;
              },
              [this, body, width](GenerationRequest request, std::shared_ptr<RequestGeneration> counter)
                  -> Result<BoundsAnalysisResult> {
                ++bodies;
                BoundsAnalysisResult result;
                result.generationId = request.generationId;
                result.sourceWidth = width;
                switch (body) {
                  case Body::value:
                    break;
                  case Body::error:
                    return fail(error::new_app_error(ErrorCode::all_frames_empty, "All frames are empty."));
                  case Body::fault:
                    throw std::runtime_error("analysis fault");
                  case Body::overtaken:
                    // Does what a newer request would do meanwhile: request 6 raises the counter
                    // to 7, so its own result is stale when the body returns.
                    counter->raise(request.generationId + 1);
                    break;
                  case Body::poisons_cache:
                    // The lookup has already succeeded at this point, so the failure shows up when
                    // the result is stored.
                    harness.state().bounds_cache().poison_for_test();
                    break;
                }
                return result;
              },
              write_analysis);
        },
        "analyze_bounds", generation_payload(generation, frames));
  }

  std::optional<BoundsAnalysisResult> cached(const std::string& frames) {
    // Two layers: the outer result says whether the cache could be asked, the inner optional
    // whether the key was in it.
    auto found = harness.state().lookup_cached_bounds("key:" + frames);
    EXPECT_TRUE(found);
    return found ? *found : std::nullopt;
  }

  const InvokeReply stale = error_object(ErrorCode::stale_analysis, analysis::kStaleAnalysisMessage);
  CommandHarness harness;
  std::atomic<int> bodies{0};
  std::atomic<std::uint64_t> counter_at_key{0};
};

TEST_F(BoundsWrapper, CurrentResultIsStoredAndLaterRequestsAreAnsweredFromTheCache) {
  EXPECT_EQ(describe(analyze(1, "a", Body::value, 10).get()), describe(ok(analysis_text(1, 10, false))));
  EXPECT_EQ(counter_at_key.load(), 1u);
  EXPECT_EQ(bodies.load(), 1);
  // The cache keeps the analysis as it was computed.
  auto stored = cached("a");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->generationId, 1u);
  EXPECT_FALSE(stored->cacheHit);

  // A newer request, and one repeating the current generation, get the cached analysis
  // with their own generation and without a body.
  EXPECT_EQ(describe(analyze(4, "a", Body::value, 99).get()), describe(ok(analysis_text(4, 10, true))));
  EXPECT_EQ(describe(analyze(4, "a", Body::value, 99).get()), describe(ok(analysis_text(4, 10, true))));
  // A body would have answered width 99; both answers carry the 10 of the first analysis.
  EXPECT_EQ(bodies.load(), 1);
  // Answering request 4 changed a copy; the entry still has the generation of the request that
  // computed it.
  EXPECT_EQ(cached("a")->generationId, 1u);
}

TEST_F(BoundsWrapper, SupersededRequestsAreAnsweredStaleAndStoreNothing) {
  ASSERT_EQ(describe(analyze(5, "a").get()), describe(ok(analysis_text(5, 10, false))));

  // Behind the counter with a cached key: stale at once, no body.
  EXPECT_EQ(describe(analyze(3, "a").get()), describe(stale));
  EXPECT_EQ(bodies.load(), 1);
  // Behind the counter with a new key: the body runs, but nothing enters the cache.
  EXPECT_EQ(describe(analyze(3, "b").get()), describe(stale));
  EXPECT_EQ(bodies.load(), 2);
  EXPECT_FALSE(cached("b"));
  // Overtaken while the body runs.
  EXPECT_EQ(describe(analyze(6, "c", Body::overtaken).get()), describe(stale));
  EXPECT_FALSE(cached("c"));
  // Raised to 6 by the wrapper and to 7 by the overtaking body; the requests for 3 left it at 5.
  EXPECT_EQ(harness.state().bounds_generation()->current(), 7u);
}

TEST_F(BoundsWrapper, FailedAnalysesStoreNothingAndRunAgain) {
  EXPECT_EQ(describe(analyze(1, "a", Body::error).get()),
            describe(error_object(ErrorCode::all_frames_empty, "All frames are empty.")));
  EXPECT_EQ(describe(analyze(2, "a", Body::fault).get()),
            describe(error_object(
                error::app_error_with_detail(ErrorCode::internal, "Bounds analysis could not run.",
                                             "The blocking task ended with an exception: analysis fault"))));
  EXPECT_FALSE(cached("a"));
  // Neither failure was cached, so the same key needs a third body, and this one succeeds.
  EXPECT_EQ(describe(analyze(3, "a").get()), describe(ok(analysis_text(3, 10, false))));
  EXPECT_EQ(bodies.load(), 3);
}

TEST_F(BoundsWrapper, PoisonedCacheIsAnsweredAtTheLookupOrAtTheStore) {
  const InvokeReply unavailable = error_object(ErrorCode::internal, "Bounds cache state is unavailable.");
  // The body ends well, but a result that cannot be stored is answered as an error, not passed on.
  EXPECT_EQ(describe(analyze(1, "a", Body::poisons_cache).get()), describe(unavailable));
  EXPECT_EQ(bodies.load(), 1);
  // From now on the lookup fails: no body runs, though the counter is still raised.
  EXPECT_EQ(describe(analyze(2, "a").get()), describe(unavailable));
  EXPECT_EQ(bodies.load(), 1);
  EXPECT_EQ(harness.state().bounds_generation()->current(), 2u);
}

TEST_F(BoundsWrapper, UnreadableRequestRaisesNothing) {
  auto reply = harness.start(
      [](InvokeCall call) {
        run_bounds_command<kAnalyzeBounds, GenerationRequest>(
            std::move(call), [](const GenerationRequest&) { return std::string(); },
            [](GenerationRequest, std::shared_ptr<RequestGeneration>) -> Result<BoundsAnalysisResult> {
              return BoundsAnalysisResult{};
            },
            write_analysis);
      },
      "analyze_bounds", kBytes);
  EXPECT_EQ(describe(reply.get()),
            describe(error_text("invalid args `request` for command `analyze_bounds`: command analyze_bounds "
                                "expected a value for key request but the IPC call used a bytes payload")));
  EXPECT_EQ(harness.state().bounds_generation()->current(), 0u);
}

// --- The sixteen -----------------------------------------------------------------------

TEST(AsyncCommandSpecs, NamesAreUniqueAndEachAsynchronousTableEntryHasOne) {
  for (std::size_t i = 0; i < kAsyncCommandSpecs.size(); ++i) {
    // Comparing each entry with the earlier ones covers every pair once.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(kAsyncCommandSpecs[i]->name, kAsyncCommandSpecs[j]->name);
    // The message for a body that could not finish, as in "Export could not run."
    EXPECT_TRUE(kAsyncCommandSpecs[i]->join_failure_message.ends_with(" could not run."));
  }
  for (const CommandEntry& entry : command_table()) {
    if (entry.mode != CommandMode::asynchronous) continue;
    EXPECT_TRUE(std::ranges::any_of(kAsyncCommandSpecs, [&](const auto* traits) {
      return traits->name == entry.name;
    })) << entry.name;
  }
}

}  // namespace
}  // namespace velloquin::commands::testing
