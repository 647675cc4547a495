/*
 * Follows a project file from disk to a decoded document with its stamp, and pins which error a
 * bad file gives. Opening problems come first, then the size limit, then the checks on JSON,
 * format, schema number, structure and values. Paths in the document are returned as stored;
 * resolving them is left to the load step. Most cases start from the text of a valid sample
 * document and damage one thing, so that the earlier checks pass and the intended one answers.
 */
#include "project/project_file_read.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "model/project/project_file.hpp"
#include "support/snapshot_fixtures.hpp"
#include "support/scratch_env.hpp"
#include "project/document_stamp.hpp"

namespace velloquin::project {
namespace {

namespace fs = std::filesystem;

// Goes through the real encoder, so the text follows the current layout. The times are fixed,
// which lets the tests compare them exactly.
std::string sample_text(model::ProjectSnapshot snapshot = model::test::sample_snapshot()) {
  return *model::encode_project_file(
      model::new_project_document(std::move(snapshot), "2026-01-02T03:04:05Z", "2026-03-14T09:26:53Z"));
}

class ProjectFileReadTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& text) {
    // Resolved first, so that a linked temporary folder plays no part in the result.
    const fs::path path = fs::canonical(scratch_.path()) / name;
    testing::write_text(path, text);
    return path;
  }

  testing::ScratchFolder scratch_;
};

TEST_F(ProjectFileReadTest, ReadsTheDocumentAsStoredWithItsStamp) {
  model::ProjectSnapshot snapshot = model::test::sample_snapshot();
  // A relative path, to show that reading leaves it relative: the snapshot must come back equal to
  // the one written.
  snapshot.source.paths = {"clips/run.mp4"};
  const fs::path path = write("hero.velloquin", sample_text(snapshot));
  auto read = read_project_file(path);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->document.snapshot, snapshot);
  EXPECT_EQ(read->document.createdAt, "2026-01-02T03:04:05Z");
  // The file is not touched between the two reads, so a separate stamp of it has to be identical.
  EXPECT_EQ(read->stamp, *read_document_stamp(path));
}

TEST_F(ProjectFileReadTest, OneMebibyteIsReadAndOneByteMoreIsNot) {
  std::string text = sample_text();
  // Blanks after the closing brace are still valid JSON, so padding reaches exactly 1024 * 1024 =
  // 1'048'576 bytes without harming the document.
  text.resize(1'048'576, ' ');
  EXPECT_TRUE(read_project_file(write("full.velloquin", text)));
  // The added byte is another blank; the text would still parse, so the refusal can only come from
  // the size.
  text.push_back(' ');
  auto over = read_project_file(write("over.velloquin", text));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(),
            error::new_app_error(ErrorCode::project_too_large, "The project exceeds the 1 MiB safety limit."));
}

TEST_F(ProjectFileReadTest, RefusalsInTheirOrder) {
  struct Case {
    std::string text;
    ErrorCode code;
    std::string message;
  };
  model::ProjectSnapshot bad_snapshot = model::test::sample_snapshot();
  // The encoder writes this rate without complaint, so the refusal in the last case comes from the
  // reading side.
  bad_snapshot.preview.fps = 0.5;
  std::string other_version = sample_text();
  // The 18 characters are the length of the searched text, quotes, colon, blank and digit
  // included; a change in the encoder's spacing would break the search.
  other_version.replace(other_version.find("\"schemaVersion\": 1"), 18, "\"schemaVersion\": 2");
  // Shows which check answers first. "{}" lacks a format and is refused as unsupported before its
  // missing fields matter, while the text with the right format and schema number but nothing else
  // gets as far as the structure check. A bare 5 parses as JSON yet is reported like broken JSON.
  const Case cases[] = {
      {"{}", ErrorCode::project_unsupported, "This is not a Velloquin project file."},
      {"5", ErrorCode::project_malformed, "The project is not valid JSON."},
      {"", ErrorCode::project_malformed, "The project is not valid JSON."},
      {other_version, ErrorCode::project_unsupported, "This project schema version is not supported."},
      {R"({"format":"com.dorva.velloquin.project","schemaVersion":1})", ErrorCode::project_malformed,
       "The project structure is invalid."},
      {sample_text(bad_snapshot), ErrorCode::project_malformed, "The project frame rate is invalid."},
  };
  for (const Case& c : cases) {
    auto read = read_project_file(write("case.velloquin", c.text));
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().code, c.code) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
}

TEST_F(ProjectFileReadTest, WhatIsNotAReadableFile) {
  // A missing file gives not_found here, whereas read_document_stamp reports access_denied for
  // one.
  auto missing = read_project_file(fs::canonical(scratch_.path()) / "missing.velloquin");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::not_found);
  EXPECT_EQ(missing.error().message, "The project file could not be opened.");
  EXPECT_TRUE(missing.error().detail.has_value());

  // A FIFO nobody writes to is refused at once instead of blocking the read for ever.
  const fs::path pipe = fs::canonical(scratch_.path()) / "pipe.velloquin";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto fifo = read_project_file(pipe);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error(), error::app_error_with_detail(ErrorCode::internal, "A filesystem operation failed.",
                                                       "The path does not name a regular file."));
  // A folder exists, so it is not "not found"; it gets the general filesystem message, as the FIFO
  // does.
  auto folder = read_project_file(fs::canonical(scratch_.path()));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "A filesystem operation failed.");
}

}  // namespace
}  // namespace velloquin::project
