/*
 * Checks the two JSON forms of an application error against exact text. One form is built as a
 * json::Value, whose object sorts its keys (code, detail, message); the other is streamed through
 * a json::Writer and keeps code, message, detail. Both must keep an absent detail (null) apart
 * from an empty one (""). The error codes go through the same two routes and are checked one by
 * one in enumerator order.
 */
#include "error/app_error_json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/writer.hpp"

namespace velloquin::error {
namespace {

// The route through a json::Value; the sorted keys come from its object.
std::string reply_text(const AppError& e) {
  return json::to_compact_json(app_error_to_json_value(e));
}

// The streamed route: members appear in the order in which write_app_error_json writes them.
std::string job_result_text(const AppError& e) {
  json::Writer w;
  write_app_error_json(w, e);
  return w.take();
}

TEST(AppErrorJson, ReplySortsKeysAndJobResultKeepsDeclarationOrder) {
  const AppError absent = new_app_error(ErrorCode::conflict, "A job with this identifier is already active.");
  EXPECT_EQ(reply_text(absent),
            R"({"code":"conflict","detail":null,"message":"A job with this identifier is already active."})");
  EXPECT_EQ(job_result_text(absent),
            R"({"code":"conflict","message":"A job with this identifier is already active.","detail":null})");

  // The detail is present but empty, so both forms must write "" where the error above gives null.
  const AppError empty = app_error_with_detail(ErrorCode::not_found, "A filesystem operation failed.", "");
  EXPECT_EQ(reply_text(empty),
            R"({"code":"not_found","detail":"","message":"A filesystem operation failed."})");
  EXPECT_EQ(job_result_text(empty),
            R"({"code":"not_found","message":"A filesystem operation failed.","detail":""})");

  const json::Value value = app_error_to_json_value(empty);
  ASSERT_TRUE(value.is_object());
  EXPECT_EQ(value.as_object().size(), 3u);
  EXPECT_EQ(value.as_object().at("detail"), json::Value(""));
  EXPECT_TRUE(app_error_to_json_value(absent).as_object().at("detail").is_null());
}

TEST(AppErrorJson, TextsAreEscapedInBothFormsButNotInTheDisplayForm) {
  const AppError e =
      app_error_with_detail(ErrorCode::export_failed, "The \"sheet\" failed.", "C:\\out\\a.png\nline\x01");
  EXPECT_EQ(
      reply_text(e),
      R"({"code":"export_failed","detail":"C:\\out\\a.png\nline\u0001","message":"The \"sheet\" failed."})");
  EXPECT_EQ(
      job_result_text(e),
      R"({"code":"export_failed","message":"The \"sheet\" failed.","detail":"C:\\out\\a.png\nline\u0001"})");
  // The display form is the message alone, with its quotes unescaped and the detail left out.
  EXPECT_EQ(e.display(), "The \"sheet\" failed.");
}

TEST(AppErrorJson, OptionalErrorAsAMemberOfAJobEntry) {
  // The same member call must write null for an empty optional and the streamed object, with
  // detail last, for a filled one.
  std::optional<AppError> none;
  std::optional<AppError> some = new_app_error(ErrorCode::cancelled, "The export was cancelled.");
  json::Writer w;
  w.begin_array();
  w.begin_object();
  w.member("error", none);
  w.end_object();
  w.begin_object();
  w.member("error", some);
  w.end_object();
  w.end_array();
  EXPECT_EQ(
      w.text(),
      R"([{"error":null},{"error":{"code":"cancelled","message":"The export was cancelled.","detail":null}}])");
}

TEST(AppErrorJson, EveryCodeIsItsTextAsAJsonString) {
  // The position in this list is the numeric value of the code, so a new code goes at the same
  // place here as in the enumeration.
  constexpr const char* kTexts[] = {
      "invalid_input",
      "unsupported_media",
      "not_found",
      "access_denied",
      "ffmpeg_missing",
      "ffprobe_missing",
      "inspection_failed",
      "extraction_failed",
      "pixel_access_failed",
      "processing_failed",
      "preview_failed",
      "analysis_failed",
      "all_frames_empty",
      "invalid_bounds",
      "planned_clipping",
      "stale_analysis",
      "metadata_mismatch",
      "export_failed",
      "cancelled",
      "unsafe_path",
      "conflict",
      "project_malformed",
      "project_unsupported",
      "project_too_large",
      "project_missing_media",
      "project_incompatible_media",
      "project_changed_externally",
      "project_write_failed",
      "batch_malformed",
      "batch_unsupported",
      "batch_too_large",
      "batch_limit_exceeded",
      "batch_preflight_failed",
      "batch_warnings_unconfirmed",
      "batch_output_unsafe",
      "batch_output_collision",
      "batch_changed_externally",
      "batch_write_failed",
      "rollback_failed",
      "transaction_cleanup_failed",
      "internal",
  };
  // Stops the build when a code is added without its text, and keeps the index below within the
  // list.
  static_assert(std::size(kTexts) == kErrorCodeCount);
  for (std::size_t i = 0; i < kErrorCodeCount; ++i) {
    const auto code = static_cast<ErrorCode>(i);
    const std::string expected = std::string("\"") + kTexts[i] + "\"";
    EXPECT_EQ(json::to_compact_json(error_code_to_json_value(code)), expected);
    // A lone string has nothing to indent, so the pretty style must give the same text as the
    // compact one.
    json::Writer w(json::Style::pretty);
    write_error_code_json(w, code);
    EXPECT_EQ(w.text(), expected);
    // A third route: the code passed directly to the serialiser.
    EXPECT_EQ(json::to_compact_json(code), expected);
  }
}

}  // namespace
}  // namespace velloquin::error
